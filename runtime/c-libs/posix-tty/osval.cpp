// osval: the platform's value of a named terminal constant.
#include <termios.h>

#include "name-value.h"
#include "posix-tty.h"

namespace {

// Sorted by strcmp on the names.  The names of control characters give
// their indexes in cc, "NCCS" the length of cc.
NameValue values[] = {
    {"B0", B0},
    {"B110", B110},
    {"B1200", B1200},
    {"B134", B134},
    {"B150", B150},
    {"B1800", B1800},
    {"B19200", B19200},
    {"B200", B200},
    {"B2400", B2400},
    {"B300", B300},
    {"B38400", B38400},
    {"B4800", B4800},
    {"B50", B50},
    {"B600", B600},
    {"B75", B75},
    {"B9600", B9600},
    {"BRKINT", BRKINT},
    {"CLOCAL", CLOCAL},
    {"CREAD", CREAD},
    {"CS5", CS5},
    {"CS6", CS6},
    {"CS7", CS7},
    {"CS8", CS8},
    {"CSIZE", CSIZE},
    {"CSTOPB", CSTOPB},
    {"ECHO", ECHO},
    {"ECHOE", ECHOE},
    {"ECHOK", ECHOK},
    {"ECHONL", ECHONL},
    {"EOF", VEOF},
    {"EOL", VEOL},
    {"ERASE", VERASE},
    {"HUPCL", HUPCL},
    {"ICANON", ICANON},
    {"ICRNL", ICRNL},
    {"IEXTEN", IEXTEN},
    {"IGNBRK", IGNBRK},
    {"IGNCR", IGNCR},
    {"IGNPAR", IGNPAR},
    {"INLCR", INLCR},
    {"INPCK", INPCK},
    {"INTR", VINTR},
    {"ISIG", ISIG},
    {"ISTRIP", ISTRIP},
    {"IXOFF", IXOFF},
    {"IXON", IXON},
    {"KILL", VKILL},
    {"MIN", VMIN},
    {"NCCS", int(CCLength)},
    {"NOFLSH", NOFLSH},
    {"OPOST", OPOST},
    {"PARENB", PARENB},
    {"PARMRK", PARMRK},
    {"PARODD", PARODD},
    {"QUIT", VQUIT},
    {"START", VSTART},
    {"STOP", VSTOP},
    {"SUSP", VSUSP},
    {"TCIFLUSH", TCIFLUSH},
    {"TCIOFF", TCIOFF},
    {"TCIOFLUSH", TCIOFLUSH},
    {"TCION", TCION},
    {"TCOFLUSH", TCOFLUSH},
    {"TCOOFF", TCOOFF},
    {"TCOON", TCOON},
    {"TCSADRAIN", TCSADRAIN},
    {"TCSAFLUSH", TCSAFLUSH},
    {"TCSANOW", TCSANOW},
    {"TIME", VTIME},
    {"TOSTOP", TOSTOP},
};

// Taken from the array itself, so the bound handed to the look-up follows the table when a row is
// added or removed. The table has no null row at its end, so this count is what marks where it
// stops.
constexpr int NumValues = int(sizeof values / sizeof values[0]);
// A row lost or added by accident stops the build here; a deliberate change to the table must
// change this number too.
static_assert(NumValues == 70);
// ML code uses these eleven values as indexes into the cc string, which holds CCLength (20)
// characters, so 0 to 19 are the valid ones. A platform that put one of them at 20 or above would
// give ML code an index past the string's end, so it fails to compile instead.
static_assert(VINTR < CCLength && VQUIT < CCLength && VERASE < CCLength && VKILL < CCLength
              && VEOF < CCLength && VTIME < CCLength && VMIN < CCLength && VSTART < CCLength
              && VSTOP < CCLength && VSUSP < CCLength && VEOL < CCLength);

}  // namespace

MLValue _ml_P_TTY_osval(MLState* msp, MLValue arg)
{
    // The rows must stay in strcmp order when one is added: "B110" comes before "B1200", and "B50"
    // after "B4800", because characters are compared, not numbers.
    return NameValueToML(msp, StringChars(arg), values, NumValues);
}
