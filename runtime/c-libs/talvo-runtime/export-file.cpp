// The temporary file behind an exported image; see export-file.h.
#include "export-file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "options.h"

bool OpenExportFile(MLValue name, ExportFile* out)
{
    size_t len = size_t(SeqLen(name));
    if (len >= ExportNameBufSize)
        return false;
    memcpy(out->path, StringChars(name), len);
    out->path[len] = '\0';
    if (QualifyImageName(out->path, ExportNameBufSize) < 0)
        return false;
    snprintf(out->tmpPath, sizeof out->tmpPath, "%s.XXXXXX", out->path);

    int fd = mkstemp(out->tmpPath);
    if (fd < 0)
        return false;
    // mkstemp makes the file private; an image gets the mode fopen would
    // have given it.
    mode_t mask = umask(0);
    umask(mask);
    FILE* f = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
    if (f == nullptr) {
        close(fd);
        unlink(out->tmpPath);
        return false;
    }
    out->file = f;
    return true;
}

bool CloseExportFile(ExportFile* f, bool written)
{
    bool ok = written;
    if (fflush(f->file) != 0 || ferror(f->file))
        ok = false;
    if (fclose(f->file) != 0)
        ok = false;
    f->file = nullptr;
    if (ok && rename(f->tmpPath, f->path) != 0)
        ok = false;
    if (!ok)
        unlink(f->tmpPath);
    return ok;
}
