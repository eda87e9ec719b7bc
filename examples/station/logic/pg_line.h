// SPDX-License-Identifier: MIT
#pragma once

// The history browser on a line: the server's tests copied into a local
// store, which the viewer then reads as it reads a station's own file. Each
// copy fetches only the tests the server received since the last one.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "logic/history_store.h"

namespace station {

class LineServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address with its password replaced by "***", however it was given
// (postgresql://user:secret@host/db, ?password=secret, password=secret):
// what the log, the status bar and messages may show.
std::string redacted_address(std::string_view address);

// Adds the server's new tests to store, in one transaction; their cell reads
// "<station> / <cell>" so that the filter tells stations apart. Returns how
// many were added. Throws LineServerError; the store is then unchanged.
std::size_t copy_line_history(const std::string& address, HistoryStore& store);

}  // namespace station
