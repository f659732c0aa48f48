// The streams a CLAP plug-in saves its state into and loads it from: bytes
// in memory, a call taking or giving as much as asked. Nothing the plug-in
// passes (a size past what is left, a null buffer) reaches past them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "clap/Clap.h"

namespace hosting {

class ClapStateReader {
public:
    explicit ClapStateReader(const std::vector<unsigned char>& bytes);
    const clap::InputStream* stream() const { return &table; }

private:
    static std::int64_t CLAP_CALL read(const clap::InputStream* stream, void* buffer, std::uint64_t size);
    clap::InputStream table;
    const std::vector<unsigned char>& bytes;
    std::size_t at = 0;
};

class ClapStateWriter {
public:
    // Past the limit a write fails, so no plug-in fills the memory.
    explicit ClapStateWriter(std::size_t limit);
    const clap::OutputStream* stream() const { return &table; }
    const std::vector<unsigned char>& bytes() const { return written; }
    bool overflowed() const { return overflow; }

private:
    static std::int64_t CLAP_CALL write(const clap::OutputStream* stream, const void* buffer, std::uint64_t size);
    clap::OutputStream table;
    std::size_t limit;
    std::vector<unsigned char> written;
    bool overflow = false;
};

}  // namespace hosting
