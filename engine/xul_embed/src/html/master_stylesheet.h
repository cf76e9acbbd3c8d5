#pragma once

// The stylesheet every document starts from: how HTML's elements look
// before a document's own styles apply (the layout library ships none),
// including the interface's controls.
const char* master_stylesheet();
