// The temporary lies in the output's own directory because only a rename
// within one file system puts a whole file in place at once; a rename that
// fails leaves the old file untouched.  Nothing is ever copied over the
// output, which could leave it half written.
//
// Between the look at the name and the rename, the name may change.  The
// temporary is created exclusively, so it is a new file and no link; the
// rename replaces whatever the name has become, a link itself and never
// what it leads to.
#include "output-file.h"

#include <fcntl.h>

#include <cerrno>
#include <iostream>
#include <system_error>
#include <utility>

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Process.h"

#include "remove-on-signal.h"

namespace talvo {
namespace {

namespace fs = llvm::sys::fs;

// The number that digits spell, or -1 when they are no descriptor number.
int descriptorNumber(std::string_view digits)
{
    if (digits.empty() || digits.size() > 9)
        return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

// The descriptor that name stands for, or -1 for a name of a file.
int namedDescriptor(std::string_view name)
{
    const std::string_view standard[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 3; ++fd)
        if (name == standard[fd])
            return fd;
    for (std::string_view dir : {"/dev/fd/", "/proc/self/fd/"})
        if (name.starts_with(dir))
            return descriptorNumber(name.substr(dir.size()));
    return -1;
}

// Whether an output of this name goes through a temporary that replaces it.
// The name is looked at without following a link.
bool isReplaced(const std::string& name)
{
    fs::file_status st;
    std::error_code ec = fs::status(name, st, false);
    return ec ? ec == std::errc::no_such_file_or_directory : fs::is_regular_file(st);
}

// The directory part of name as the system resolves it: the name up to and
// with its last '/', or "" for a name in the working directory.  ("//x.o"
// is "/x.o" to the system, while LLVM's path library takes "//x" for a
// root name of its own, whose parent it gives as "".)
std::string directoryOf(const std::string& name)
{
    size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// Creates, exclusively and with the permissions a new output gets, a file
// in dir (empty, or ending with '/') whose name no file had.  LLVM's unique
// names fill in every '%' of their model, so the model is the file's name
// alone, and dir, whatever its name holds, is put before it afterwards: the
// file lies in dir and nowhere else.  A name that a file took first is tried
// again with new random digits, as many times as LLVM tries for its own
// unique files.
std::error_code createUniqueIn(const std::string& dir, fs::OpenFlags flags, int& fd,
                               std::string& path)
{
    std::error_code ec;
    for (int tries = 128; tries > 0; --tries) {
        llvm::SmallString<32> file;
        fs::createUniquePath("imagebind-%%%%%%%%.tmp", file, false);
        path = dir + std::string(file);
        ec = fs::openFileForWrite(path, fd, fs::CD_CreateNew, flags);
        if (ec != std::errc::file_exists)
            return ec;
    }
    return ec;
}

// Creates a new file beside name, and has a signal remove it.
std::error_code createTemp(const std::string& name, fs::OpenFlags flags, int& fd,
                           std::string& temp)
{
    std::string path;
    SignalsBlocked blocked;
    std::error_code ec = createUniqueIn(directoryOf(name), flags, fd, path);
    if (!ec) {
        temp = path;
        removeOnSignal(temp);
    }
    return ec;
}

// A descriptor of the output's own on what named refers to, which it may
// close and which no program it starts inherits.
std::error_code duplicate(int named, int& fd)
{
    fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? std::error_code(errno, std::generic_category()) : std::error_code();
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
    std::string path(name);
    int named = namedDescriptor(name);
    bool replaced = named < 0 && isReplaced(path);
    std::string temp;
    int fd = -1;
    std::error_code ec = named >= 0 ? duplicate(named, fd)
                         : replaced ? createTemp(path, flags, fd, temp)
                                    : fs::openFileForWrite(path, fd, fs::CD_CreateAlways, flags);
    if (ec) {
        std::cerr << "[FATAL ERROR] unable to open output file '" << name << "': " << ec.message()
                  << "\n";
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(name, replaced ? path : "", temp, fd));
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
