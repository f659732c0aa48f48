/*
 * Implements the in-memory streams a CLAP plug-in saves state into and loads it from. Each object
 * puts a pointer to itself in its stream table's context, and the static callbacks recover it from
 * there. The reader hands out a borrowed vector's bytes from a read position; the writer appends
 * to its own vector up to a fixed limit and records whether any write was refused.
 */
#include "hosting/clap/ClapStreams.h"

#include <algorithm>
#include <cstring>

namespace hosting {

ClapStateReader::ClapStateReader(const std::vector<unsigned char>& bytes) : table{this, read}, bytes(bytes) {}

// Gives at most what is left: with 10 bytes, at 8 and asked for 5, it returns 2, then 0 at the
// end.
std::int64_t CLAP_CALL ClapStateReader::read(const clap::InputStream* stream, void* buffer, std::uint64_t size) {
    auto* reader = static_cast<ClapStateReader*>(stream->ctx);
    if (buffer == nullptr && size > 0) return -1;
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, reader->bytes.size() - reader->at));
    if (count > 0) std::memcpy(buffer, reader->bytes.data() + reader->at, count);
    reader->at += count;
    return static_cast<std::int64_t>(count);
}

ClapStateWriter::ClapStateWriter(std::size_t limit) : table{this, write}, limit(limit) {}

std::int64_t CLAP_CALL ClapStateWriter::write(const clap::OutputStream* stream, const void* buffer,
                                              std::uint64_t size) {
    auto* writer = static_cast<ClapStateWriter*>(stream->ctx);
    if (buffer == nullptr && size > 0) return -1;
    // written never grows past limit, so the subtraction cannot wrap; a write that does not fit is
    // refused whole, with nothing appended.
    if (size > writer->limit - writer->written.size()) {
        writer->overflow = true;
        return -1;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    writer->written.insert(writer->written.end(), bytes, bytes + size);
    return static_cast<std::int64_t>(size);
}

}  // namespace hosting
