/*
 * Serves an in-memory byte range through the Resource interface: the constructor takes a view and
 * its length, seek and read move one position within it, and get_data hands the bytes out
 * directly.
 */
#include "mapped_resource.h"

#include "core/assertion.h"

#include <cstring>
#include <limits>

Mapped_resource::Mapped_resource(std::string id, std::unique_ptr<File_map_view> view, int64_t size)
    : m_view(std::move(view)),
      m_data(m_view ? static_cast<const unsigned char*>(m_view->get_data()) : nullptr),
      m_id(std::move(id)),
      m_size(size)
{
    // A size of zero and a null view must go together; a size without data, or data with size 0,
    // trips the assertion.
    ENGINE_ASSERT(m_size >= 0 && (m_size == 0) == (m_data == nullptr));
}

int64_t Mapped_resource::seek(int64_t offset, int origin)
{
    int64_t base;
    switch (origin)
    {
    case RES_SEEK_SET: base = 0; break;
    case RES_SEEK_CUR: base = m_position; break;
    case RES_SEEK_END: base = m_size; break;
    // An unknown origin is treated as a seek of 0 from the current position.
    default: base = m_position; offset = 0; break;
    }

    int64_t position;
    if (__builtin_add_overflow(base, offset, &position))
        position = offset < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    // A position before the data is clamped to its first byte.
    if (position < 0)
        position = 0;

    if (position < m_size)
    {
        m_position = position;
        m_end = false;
        return 0;
    }
    m_position = m_size;
    m_end = true;
    // At or past the end the position stops at the size. For size 10, seek(4, RES_SEEK_END) leaves
    // position 10 and returns 4, while seeking exactly to 10 returns 0 but still sets the end
    // flag.
    return position - m_size;
}

size_t Mapped_resource::read(void* buffer, size_t count)
{
    // Never negative, because seek keeps the position between 0 and the size.
    const uint64_t left = static_cast<uint64_t>(m_size - m_position);
    const size_t copied = count < left ? count : static_cast<size_t>(left);
    if (copied > 0)
        std::memcpy(buffer, m_data + m_position, copied);
    m_position += static_cast<int64_t>(copied);
    // Every read sets the end flag; callers see the end by a short count.
    m_end = true;
    return copied;
}

const void* Mapped_resource::get_data(bool)
{
    return m_data;
}
