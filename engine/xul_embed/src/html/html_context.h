#pragma once

namespace litehtml {
class context;
}

// The one layout context of the process, holding the master stylesheet;
// made on first use. Main thread only.
litehtml::context& html_context();
