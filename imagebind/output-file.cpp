// The temporary lies in the output's own directory because only a rename
// within one file system puts a whole file in place at once; a rename that
// fails leaves the old file untouched.  Nothing is ever copied over the
// output, which could leave it half written.
#include "output-file.h"

#include <fcntl.h>

#include <iostream>
#include <system_error>
#include <utility>

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Process.h"

#include "remove-on-signal.h"

namespace talvo {
namespace {

namespace fs = llvm::sys::fs;

// The regular file that an output of this name replaces: the name itself, or
// the regular file that a symbolic link leads to, so that the link stays as
// writing through it would leave it.  Empty when the output is written in
// place: a device, a pipe, a directory (whose open then fails), a link to
// none of these or a name that cannot be looked at.
std::string replacedFile(const std::string& name)
{
    fs::file_status st;
    std::error_code ec = fs::status(name, st, false);
    if (ec == std::errc::no_such_file_or_directory)
        return name;
    if (ec)
        return "";
    if (fs::is_regular_file(st))
        return name;
    llvm::SmallString<256> real;
    if (!fs::is_symlink_file(st) || fs::real_path(name, real) || !fs::is_regular_file(real))
        return "";
    return std::string(real);
}

// Creates, with the permissions a new output gets, a file beside replaced
// whose name no file had, and has a signal remove it.
std::error_code createTemp(const std::string& replaced, fs::OpenFlags flags, int& fd,
                           std::string& temp)
{
    llvm::SmallString<256> model(llvm::sys::path::parent_path(replaced));
    llvm::sys::path::append(model, "imagebind-%%%%%%%%.tmp");
    llvm::SmallString<256> path;
    SignalsBlocked blocked;
    std::error_code ec = fs::createUniqueFile(model, fd, path, flags);
    if (!ec) {
        temp = std::string(path);
        removeOnSignal(temp);
    }
    return ec;
}

// Whether a seek of the stream over fd to offset k reaches the output's k-th
// byte: the file can seek, the stream starts at its offset 0, and writes go
// where it seeks rather than to the end.
bool seeksFromStart(llvm::raw_fd_ostream& out, int fd)
{
    int fl = fcntl(fd, F_GETFL);
    return out.supportsSeeking() && out.tell() == 0 && fl >= 0 && (fl & O_APPEND) == 0;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(std::string_view name, fs::OpenFlags flags)
{
    std::string replaced = replacedFile(std::string(name));
    std::string temp;
    int fd = -1;
    std::error_code ec = replaced.empty()
                             ? fs::openFileForWrite(name, fd, fs::CD_CreateAlways, flags)
                             : createTemp(replaced, flags, fd, temp);
    if (ec) {
        std::cerr << "[FATAL ERROR] unable to open output file '" << name << "'\n";
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(name, replaced, temp, fd));
}

OutputFile::OutputFile(std::string_view name, std::string replaced, std::string temp, int fd)
    : name_(name),
      replaced_(std::move(replaced)),
      temp_(std::move(temp)),
      fd_(fd),
      out_(std::make_unique<llvm::raw_fd_ostream>(fd, false)),
      seeks_(seeksFromStart(*out_, fd))
{
}

OutputFile::~OutputFile()
{
    if (out_)
        closeStream();
    if (!temp_.empty()) {
        SignalsBlocked blocked;
        fs::remove(temp_);
        keepOnSignal();
    }
}

llvm::raw_pwrite_stream& OutputFile::seekableStream()
{
    if (!seeks_ && !buffer_)
        buffer_ = std::make_unique<llvm::buffer_ostream>(*out_);
    if (buffer_)
        return *buffer_;
    return *out_;
}

// The buffer, if any, goes to the file first.  The stream does not own the
// descriptor, and leaves no error behind for its destructor to end the
// process with.
std::error_code OutputFile::closeStream()
{
    buffer_.reset();
    out_->flush();
    std::error_code ec = out_->error();
    out_->clear_error();
    out_.reset();
    std::error_code closed = llvm::sys::Process::SafelyCloseFileDescriptor(fd_);
    fd_ = -1;
    return ec ? ec : closed;
}

bool OutputFile::commit()
{
    std::error_code ec = closeStream();
    if (!ec && !temp_.empty()) {
        SignalsBlocked blocked;
        ec = fs::rename(temp_, replaced_);
        if (!ec) {
            keepOnSignal();
            temp_.clear();
        }
    }
    if (!ec)
        return false;
    std::cerr << "[FATAL ERROR] unable to write output file '" << name_ << "': " << ec.message()
              << "\n";
    return true;
}

}  // namespace talvo
