// cfg-build.cpp -- whole CFG units for tests.

#include "cfg-build.hpp"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace talvo::cfgtest {

// Allocates CFG nodes with their less interesting fields filled in, turns units into pickle bytes
// and back, and grows random units to a wanted size. The builders pass their arguments on to the
// node constructors, and pickling goes through pickleOf, which the random builder also uses to
// measure what it has made.
CFG::comp_unit* makeUnit(std::string moduleName, CFG::cluster* entry,
                         std::vector<CFG::cluster*> fns)
{
    return new CFG::comp_unit(std::move(moduleName), entry, std::move(fns));
}

CFG::cluster* makeCluster(std::vector<CFG::frag*> frags, bool needsBasePtr)
{
    return new CFG::cluster(new CFG::attrs(0, needsBasePtr, false, false), std::move(frags));
}

CFG::frag* makeFrag(CFG::frag_kind kind, LambdaVar::lvar label,
                    std::vector<CFG::param*> params, CFG::stm* body)
{
    return new CFG::frag(kind, label, std::move(params), body);
}

CFG::param* makeParam(LambdaVar::lvar name, CFG::ty* type)
{
    return new CFG::param(name, type);
}

CFG::NUM* makeNum(int64_t value, int size)
{
    return CFG::NUM::make(asdl::integer(static_cast<long long>(value)), size);
}

CFG::NUM* makeNumUnsigned(uint64_t value, int size)
{
    return CFG::NUM::make(asdl::integer(static_cast<unsigned long long>(value)), size);
}

std::string pickle(const CFG::comp_unit& unit)
{
    return pickleOf(unit);
}

void writePickleFile(const std::string& path, const CFG::comp_unit& unit)
{
    const std::string bytes = pickle(unit);
    std::ofstream out(path, std::ios_base::out | std::ios_base::binary | std::ios_base::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed write may show only when the buffer is flushed. An earlier failure to open or write
    // leaves the stream failed, so this one test catches those too.
    if (!out.flush()) {
        throw std::runtime_error("cannot write the pickle file " + path);
    }
}

CFG::comp_unit* readUnit(const std::string& bytes)
{
    asdl::memory_instream is(bytes);
    return CFG::comp_unit::read(is);
}

CFG::comp_unit* randomUnit(RandomSource& r, std::size_t minBytes, int depth)
{
    CFG::comp_unit* unit = makeUnit(r.string(), random_CFG_cluster(r, depth));
    std::size_t size = pickleOf(*unit).size();
    while (size < minBytes) {
        CFG::cluster* c = random_CFG_cluster(r, depth);
        // a cluster adds its own bytes; the count of fns grows by a byte
        // now and then, which the final check below sees
        size += pickleOf(*c).size();
        unit->fns.push_back(c);
        // The running sum is an estimate, so on reaching minBytes the whole unit is pickled for
        // its true size. The cluster must already be in fns to be counted; if the result falls
        // short, the loop goes on.
        if (size >= minBytes) {
            size = pickleOf(*unit).size();
        }
    }
    return unit;
}

} // namespace talvo::cfgtest
