// The output file of imagebind, which appears whole or not at all where it
// can be replaced.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

namespace talvo {

// Only a name that is a regular file itself (not a link to one), or that
// names nothing yet, is replaced: the output is written to a fresh temporary
// file in the same directory, which commit renames over the name.  Until
// then a file of that name stays as it was, and an output that fails or is
// given up removes the temporary, also when a signal ends the process.
//
// Any other name (a symbolic link, a device, a pipe) is opened by the
// kernel, as a plain open would, and written in place; it is never removed,
// so a failed write through a link leaves what was written in the file it
// leads to.  No link is read here: the kernel follows it, with the checks it
// makes of links in shared directories.
//
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N stand
// for the descriptor already open: the output goes where that descriptor
// writes (at its offset, or at the end for one opened to append), while
// opening the name anew would truncate a regular file behind it.
class OutputFile {
public:
    // Null after printing
    // "[FATAL ERROR] unable to open output file '<name>': <reason>".
    static std::unique_ptr<OutputFile> open(std::string_view name, llvm::sys::fs::OpenFlags flags);

    // Removes the temporary unless commit has renamed it.
    ~OutputFile();

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // For output written in order, as text is.
    llvm::raw_pwrite_stream& stream() { return *out_; }

    // For output that seeks back to patch what it wrote (an object file):
    // the file's own stream where a seek to offset k reaches the output's
    // k-th byte, else a buffer in memory that commit writes out whole (a
    // pipe, a terminal, a descriptor opened to append or not at its start).
    // Used instead of stream(), not beside it.
    llvm::raw_pwrite_stream& seekableStream();

    // Writes out what the stream holds, closes the file and puts it in
    // place; called at most once.  Returns true after printing
    // "[FATAL ERROR] unable to write output file '<name>': <reason>".
    bool commit();

private:
    OutputFile(std::string_view name, std::string replaced, std::string temp, int fd);

    std::error_code closeStream();

    std::string name_;      // as the command line gave it, for messages
    std::string replaced_;  // the name that the temporary replaces; empty in place
    std::string temp_;      // the temporary, while it exists
    int fd_;                // open while out_ is
    std::unique_ptr<llvm::raw_fd_ostream> out_;
    bool seeks_;                                    // as seekableStream says, when opened
    std::unique_ptr<llvm::buffer_ostream> buffer_;  // over out_, when it cannot seek
};

}  // namespace talvo
