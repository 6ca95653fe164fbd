// "TALVO-Date": broken-down times, local offsets and formatting, in time
// zones given as POSIX zone strings, which need no zone files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "c-libraries.h"
#include "cfun-test.h"
#include "ml-harness.h"
#include "ml-values.h"
#include "talvo-date/talvo-date.h"

namespace {

// Checks the conversions between nanoseconds since the epoch, records of nine integers, local
// offsets in seconds and formatted text. Tests that depend on the time zone hold a Zone object,
// which changes TZ for the whole process and so must live as long as the calls it is meant for.
// Tables of cases call the library's functions directly, and some calls also go through ML code by
// the row's name. The fixture's helpers translate between C++ values and the ML words and records
// that the functions take and return.
constexpr const char* Lib = "TALVO-Date";
constexpr int64_t Ns = 1000000000;
constexpr int64_t Day = 86400;
// In the zone EST5EDT,M3.2.0,M11.1.0 this instant falls in daylight time, with an offset of 14400
// seconds, and the next one in standard time, with 18000.
constexpr int64_t July2024 = 1719835200;    // 1 July 2024, 12:00 UTC
constexpr int64_t January2024 = 1705320000; // 15 January 2024, 12:00 UTC

// TZ set for the life of the object, then put back.  The calendar
// functions read TZ at tzset only.
class Zone {
public:
    explicit Zone(const char* tz)
    {
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returned.
        if (const char* old = getenv("TZ")) old_ = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~Zone()
    {
        // An unset TZ and an empty one mean different zones, so a variable that was not there is
        // removed rather than set to "".
        if (old_) setenv("TZ", old_->c_str(), 1);
        else unsetenv("TZ");
        // Without this the calendar functions would go on using the zone of the finished test.
        tzset();
    }

private:
    std::optional<std::string> old_;
};

// sec, min, hour, mday, mon, year, wday, yday, isdst
using Tm = std::vector<int64_t>;

// Helpers that build arguments in the fixture's ML state and read results back; Record and Fields
// are inverses, as are Time and NsOf.
class DateFromML : public CFunTest {
protected:
    // Only for names that are in the table, since the bound pointer is dereferenced at once.
    const CFunction& Row(const char* name) { return *PtrOf<const CFunction>(BindCFun(Lib, name)); }
    // Times are signed, but travel in an unsigned word: -1 becomes the word with all bits set, and
    // NsOf casts it back to -1.
    MLValue Time(int64_t ns) { return MkWord(msp_, uint64_t(ns)); }
    // Months count from 0 and years are given in full, so 1 January 1970 has mon 0 and year 1970.
    MLValue Record(const Tm& tm)
    {
        std::vector<MLValue> fields;
        for (int64_t f : tm) fields.push_back(MkInt(f));
        return MkTuple(msp_, fields);
    }
    static Tm Fields(MLValue rec)
    {
        Tm tm;
        for (MLValue f : GetFields(rec)) tm.push_back(GetInt(f));
        return tm;
    }
    static int64_t NsOf(MLValue w) { return int64_t(GetWord(w)); }
};

TEST_F(DateFromML, EveryRowBindsByNameInTableOrder)
{
    EXPECT_TRUE(TableHolds(TALVO_Date_Library, {
        {"localOffset", _ml_Date_localOffset},
        {"localOffsetForTime", _ml_Date_localOffsetForTime},
        {"localTime", _ml_Date_localtime},
        {"gmTime", _ml_Date_gmtime},
        {"mkTime", _ml_Date_mktime},
        {"strfTime", _ml_Date_strftime},
    }));
}

// Times before the epoch round down to the second before.
TEST_F(DateFromML, BrokenDownTimes)
{
    struct Case {
        const char* zone;
        bool local;
        int64_t ns;
        Tm tm;
    };
    // Rounding is towards the past: -1 ns and -Ns both lie in second -1, 23:59:59, while -Ns - 1
    // lies in second -2, 23:59:58. Truncation towards zero would put -1 ns at 00:00:00 on 1
    // January 1970.
    const Case cases[] = {
        {"UTC0", false, 0, {0, 0, 0, 1, 0, 1970, 4, 0, 0}},
        {"UTC0", false, Day * Ns - 1, {59, 59, 23, 1, 0, 1970, 4, 0, 0}},
        {"UTC0", false, -1, {59, 59, 23, 31, 11, 1969, 3, 364, 0}},
        {"UTC0", false, -Ns, {59, 59, 23, 31, 11, 1969, 3, 364, 0}},
        {"UTC0", false, -Ns - 1, {58, 59, 23, 31, 11, 1969, 3, 364, 0}},
        {"UTC0", true, -1, {59, 59, 23, 31, 11, 1969, 3, 364, 0}},
        {"CET-1", true, 0, {0, 0, 1, 1, 0, 1970, 4, 0, 0}},
        {"EST5EDT,M3.2.0,M11.1.0", true, July2024 * Ns, {0, 0, 8, 1, 6, 2024, 1, 182, 1}},
        {"EST5EDT,M3.2.0,M11.1.0", true, January2024 * Ns, {0, 0, 7, 15, 0, 2024, 1, 14, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.local ? " localTime " : " gmTime ") + std::to_string(c.ns));
        Zone zone(c.zone);
        MLValue t = Time(c.ns);
        EXPECT_EQ(Fields(c.local ? _ml_Date_localtime(msp_, t) : _ml_Date_gmtime(msp_, t)), c.tm);
    }
    MLValue viaML = CallFromML(msp_, ml_tail_call, Row("gmTime"), Time(0));
    EXPECT_EQ(Fields(viaML), (Tm{0, 0, 0, 1, 0, 1970, 4, 0, 0}));
}

TEST_F(DateFromML, LocalOffsets)
{
    struct Case {
        const char* zone;
        std::optional<int64_t> seconds;   // none: now
        int64_t offset;
    };
    // Offsets are positive west of Greenwich, like the number in the zone string: EST5 gives 5 *
    // 3600 = 18000 and CET-1 gives -3600. The cases for "now" use zones without daylight time, so
    // their results do not depend on the day of the run.
    const Case cases[] = {
        {"EST5", std::nullopt, 18000},
        {"CET-1", std::nullopt, -3600},
        {"UTC0", std::nullopt, 0},
        {"EST5", July2024, 18000},
        {"CET-1", -1, -3600},
        {"EST5EDT,M3.2.0,M11.1.0", January2024, 18000},
        {"EST5EDT,M3.2.0,M11.1.0", July2024, 14400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " at " + (c.seconds ? std::to_string(*c.seconds) : "now"));
        Zone zone(c.zone);
        // The two rows differ in argument: localOffset takes unit, localOffsetForTime a time in
        // nanoseconds.
        MLValue r = c.seconds ? _ml_Date_localOffsetForTime(msp_, Time(*c.seconds * Ns)) : _ml_Date_localOffset(msp_, MLUnit);
        EXPECT_EQ(r, MkInt(c.offset));
    }
    Zone zone("CET-1");
    EXPECT_EQ(CallFromML(msp_, ml_tail_call, Row("localOffset"), MLUnit), MkInt(-3600));
}

// mkTime reads neither wday nor yday and inverts localTime; a time before
// the epoch is refused.
TEST_F(DateFromML, MkTime)
{
    {
        Zone zone("EST5EDT,M3.2.0,M11.1.0");
        // Time 0 is 19:00 on 31 December 1969 in this zone. It must be accepted, as what counts is
        // the instant and not the local year.
        for (int64_t t : {July2024, January2024, int64_t(0)}) {
            SCOPED_TRACE(t);
            Tm local = Fields(_ml_Date_localtime(msp_, Time(t * Ns)));
            EXPECT_EQ(NsOf(_ml_Date_mktime(msp_, Record(local))), t * Ns);
            // Wrong on purpose: the weekday moves by 3, and 200 is the day of the year of none of
            // the three times. The result must stay the same.
            local[6] = (local[6] + 3) % 7;
            local[7] = 200;
            EXPECT_EQ(NsOf(_ml_Date_mktime(msp_, Record(local))), t * Ns);
        }
    }
    Zone zone("CET-1");
    // Midnight of 1 January 1970 in CET-1 is 23:00 UTC the day before, or -3600 seconds, hence the
    // refusal. One hour later, as in the last check below, is exactly 0, the earliest time taken.
    Caught c = ReadCaught(CallFromML(msp_, ml_catch, Row("mkTime"), Record({0, 0, 0, 1, 0, 1970, 4, 0, 0})));
    ASSERT_TRUE(c.raised);
    SysErrInfo e = ReadSysErr(c.value);
    EXPECT_EQ(e.message, "Invalid date");
    EXPECT_EQ(e.err, std::nullopt);
    EXPECT_EQ(e.traceback, std::vector<std::string>{"<mktime>"});
    EXPECT_EQ(NsOf(CallFromML(msp_, ml_tail_call, Row("mkTime"), Record({0, 0, 1, 1, 0, 1970, 0, 0, 0}))), 0);
}

// A record is refused when struct tm cannot hold a field, rather than
// truncated into another date or overflowed on the way in; the year must
// fit an int both as given and less 1900, as strftime adds 1900 back in an
// int.  mkTime refuses a time past what 64 bits of nanoseconds count (April
// 2262) rather than wrapping it, and the second before the epoch, -1, which
// is also mktime's error value, as every time before the epoch.
TEST_F(DateFromML, OutOfRangeDatesAreRefused)
{
    Zone zone("UTC0");
    // Adding 2^32 leaves the low 32 bits alone, so Wide + 2024 would pass for 2024 if it were cut
    // to an int.
    constexpr int64_t Wide = int64_t(1) << 32;
    constexpr int64_t IntMax = (int64_t(1) << 31) - 1;
    constexpr int64_t IntMin = -(int64_t(1) << 31);
    struct Case {
        const char* what;
        Tm tm;
        const char* strfTimeYear;   // "%Y" formatted; null: refused.  mkTime refuses every case
    };
    // The year has two limits. IntMax + 1900 less 1900 fits an int, but the year as given does
    // not; IntMin fits as given, but not less 1900. So the accepted years run from IntMin + 1900,
    // which is -2147481748, to IntMax, 2147483647.
    const Case cases[] = {
        {"a year that truncates to 2024", {0, 0, 0, 1, 0, Wide + 2024, 0, 0, 0}, nullptr},
        {"the greatest int as the year", {0, 0, 0, 1, 0, IntMax, 0, 0, 0}, "2147483647"},
        {"one past the greatest int as the year", {0, 0, 0, 1, 0, IntMax + 1, 0, 0, 0}, nullptr},
        {"the greatest int as the years since 1900", {0, 0, 0, 1, 0, IntMax + 1900, 0, 0, 0}, nullptr},
        {"the least int as the years since 1900", {0, 0, 0, 1, 0, IntMin + 1900, 0, 0, 0}, "-2147481748"},
        {"one before the least int as the years since 1900", {0, 0, 0, 1, 0, IntMin + 1899, 0, 0, 0}, nullptr},
        {"the least int as the year", {0, 0, 0, 1, 0, IntMin, 0, 0, 0}, nullptr},
        {"seconds that truncate to 0", {Wide, 0, 0, 1, 0, 2024, 0, 0, 0}, nullptr},
        {"a second past April 2262", {17, 47, 23, 11, 3, 2262, 0, 0, 0}, "2262"},
        {"the year 2300", {0, 0, 0, 1, 0, 2300, 0, 0, 0}, "2300"},
        {"the second before the epoch", {59, 59, 23, 31, 11, 1969, 0, 0, 0}, "1969"},
    };
    // Checks for a raised SysErr before reading its message, since an ordinary result has none to
    // read.
    auto refusedWith = [this](MLValue r, const char* message) -> ::testing::AssertionResult {
        if (!IsRaisedSysErr(msp_, r)) return ::testing::AssertionFailure() << "not refused";
        std::string m = ReadSysErr(r).message;
        if (m != message) return ::testing::AssertionFailure() << "refused with \"" << m << "\"";
        return ::testing::AssertionSuccess();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(refusedWith(_ml_Date_mktime(msp_, Record(c.tm)), "Invalid date"));
        MLValue r = _ml_Date_strftime(msp_, MkTuple(msp_, {MkString(msp_, "%Y"), Record(c.tm)}));
        if (c.strfTimeYear == nullptr)
            EXPECT_TRUE(refusedWith(r, "strftime failed: invalid tm struct"));
        else if (!IsRaisedSysErr(msp_, r))
            EXPECT_EQ(GetString(r), c.strfTimeYear);
        else
            ADD_FAILURE() << "refused with \"" << ReadSysErr(r).message << "\"";
    }
    // INT64_MAX / Ns is 9223372036 seconds, or 23:47:16 on 11 April 2262. That second is still
    // accepted, while the table above has 23:47:17 refused.
    const int64_t lastSecond = INT64_MAX / Ns;
    EXPECT_EQ(NsOf(_ml_Date_mktime(msp_, Record({16, 47, 23, 11, 3, 2262, 0, 0, 0}))), lastSecond * Ns);
}

TEST_F(DateFromML, StrfTime)
{
    Zone zone("UTC0");
    const Tm day2024 = {5, 4, 3, 2, 0, 2024, 2, 1, 0};
    // 511 characters is the longest result the cases accept. The limit is on the output, not the
    // format: 128 times "%Y" is a format of only 256 characters, but expands to 512 and raises.
    std::string longest(511, 'x');
    std::string yearTimes128;
    for (int i = 0; i < 128; i++) yearTimes128 += "%Y";
    struct Case {
        std::string format;
        Tm tm;
        const char* result;   // null: raises
        const char* message;
    };
    // C's strftime returns 0 both for an empty result and for one that does not fit, which is why
    // "" raises too. With isdst -1, 32 January becomes 1 February; with 0 it is printed as 32.
    // Normalising also refuses 1969, a year that formats well with isdst 0.
    const Case cases[] = {
        {"%Y", day2024, "2024", nullptr},
        {"%Y-%m-%d %H:%M:%S", day2024, "2024-01-02 03:04:05", nullptr},
        {longest, day2024, longest.c_str(), nullptr},
        {"", day2024, nullptr, "strftime failed"},
        {yearTimes128, day2024, nullptr, "strftime failed"},
        // isdst negative: normalised first; otherwise taken as it is.
        {"%Y-%m-%d", {0, 0, 12, 32, 0, 2024, 0, 0, -1}, "2024-02-01", nullptr},
        {"%Y-%m-%d", {0, 0, 12, 32, 0, 2024, 0, 0, 0}, "2024-01-32", nullptr},
        {"%Y", {0, 0, 0, 1, 0, 1969, 0, 0, -1}, nullptr, "strftime failed: invalid tm struct"},
    };
    for (const Case& c : cases) {
        // Cut short to keep the 511-character format out of the trace.
        SCOPED_TRACE(c.format.substr(0, 20));
        MLValue arg = MkTuple(msp_, {MkString(msp_, c.format), Record(c.tm)});
        MLValue r = _ml_Date_strftime(msp_, arg);
        if (c.result != nullptr) {
            EXPECT_EQ(GetString(r), c.result);
            continue;
        }
        // Ends the test on failure, because ReadSysErr needs a raised packet.
        ASSERT_TRUE(IsRaisedSysErr(msp_, r));
        SysErrInfo e = ReadSysErr(r);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.err, std::nullopt);
        EXPECT_EQ(e.traceback, std::vector<std::string>{"<strftime>"});
    }
    // Kept after the loop, since running ML code changes the handler that IsRaisedSysErr looks
    // for.
    MLValue arg = MkTuple(msp_, {MkString(msp_, "%Y"), Record(day2024)});
    EXPECT_EQ(GetString(CallFromML(msp_, ml_tail_call, Row("strfTime"), arg)), "2024");
}

}  // namespace
