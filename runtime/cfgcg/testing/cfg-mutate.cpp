// cfg-mutate.cpp -- malformed units made from well-formed ones.
//
// One walk of the unit collects the places a mutation can change; one of
// them is changed.  A node that a mutation replaces is deleted; a node that
// it moves keeps its owner's place in the tree.

#include "cfg-mutate.hpp"

#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "asdl/asdl-stream.hpp"
#include "cfg-build.hpp"
#include "cfg-testing.hpp"

namespace talvo::cfgtest {

namespace {

using LV = LambdaVar::lvar;

// Sizes that mean something, and some that do not.
constexpr int kSizes[] = {-1, 0, 1, 7, 8, 16, 24, 32, 63, 64, 65, 128, 1 << 20};

// A field of an enumeration, set through its owner's type.
struct EnumField {
    // Stores the number by a plain cast, with no range check, so values that name no enumerator
    // can be set too.
    std::function<void(int)> set;
    int count;  // the enumerators, numbered from 1
    const char* what;
};

// A place that holds an operator, which may be replaced by any operator of
// its family.
struct OperSlot {
    // Frees the operator in the slot and puts a random one there; the operands beside it stay as
    // they are.
    std::function<void(RandomSource&)> replace;
    const char* family;
};

// The places of one unit that mutations change.
struct Sites {
    // Statements and expressions are held by the address of the parent's field, so a mutation can
    // put another node there without knowing the parent. These addresses point into the unit and
    // its vectors, and a change to the tree can leave some of them dangling, so one Sites serves
    // one mutation.
    std::vector<CFG::stm**> stms;
    std::vector<CFG::exp**> exps;
    // The vectors themselves are kept, because operands are also added and dropped, not just
    // replaced.
    std::vector<std::vector<CFG::exp*>*> operandLists;
    std::vector<CFG::VAR*> vars;
    // Addresses of the names where variables are bound, through which a binding is renamed in
    // place.
    std::vector<LV*> binders;
    std::vector<CFG::GOTO*> gotos;
    std::vector<CFG::frag*> frags;
    std::vector<std::pair<int*, const char*>> sizes;
    std::vector<EnumField> enums;
    std::vector<OperSlot> opers;
    // Copies, one for each binding and use met in the walk, so a name that occurs often is drawn
    // more often. Being copies, they stay readable after the node they came from is deleted.
    std::vector<LV> names;   // every variable name of the unit
    std::vector<LV> labels;  // every fragment label of the unit
};

// The lambda keeps the typed pointer and takes a plain int, which lets fields of different
// enumerations share one list.
template <typename E>
void addEnum(Sites& s, E* field, int count, const char* what)
{
    s.enums.push_back({[field](int v) { *field = static_cast<E>(v); }, count, what});
}

void addSize(Sites& s, int* field, const char* what)
{
    s.sizes.emplace_back(field, what);
}

template <typename Op>
void addOper(Sites& s, Op** slot, Op* (*random)(RandomSource&, int), const char* family)
{
    // Captures the slot, not the operator, so the new operator lands in the owning node. Size and
    // enumeration fields collected from inside the old operator dangle once this has run.
    s.opers.push_back({[slot, random](RandomSource& r) {
                           delete *slot;
                           *slot = random(r, 2);
                       },
                       family});
}

// ---- the walk ----

void walkExp(Sites& s, CFG::exp** slot);

void walkOperands(Sites& s, std::vector<CFG::exp*>& args)
{
    s.operandLists.push_back(&args);
    // The loop variable must be a reference: walkExp records its address, which has to be that of
    // the vector's element and not of a local copy. Adding or erasing an operand later may
    // invalidate these addresses.
    for (CFG::exp*& e : args) {
        walkExp(s, &e);
    }
}

void walkTy(Sites& s, CFG::ty* t)
{
    if (t->_tag == CFG::NUMt::tag) {
        addSize(s, &static_cast<CFG::NUMt*>(t)->size, "size of NUMt");
    } else if (t->_tag == CFG::FLTt::tag) {
        addSize(s, &static_cast<CFG::FLTt*>(t)->size, "size of FLTt");
    }
}

void walkParam(Sites& s, CFG::param* p)
{
    s.binders.push_back(&p->name);
    s.names.push_back(p->name);
    walkTy(s, p->type);
}

void walkPure(Sites& s, CFG_Prim::pure* op)
{
    using namespace CFG_Prim;
    switch (op->_tag) {
    case PURE_ARITH::tag: {
        auto* o = static_cast<PURE_ARITH*>(op);
        // The count is written by hand and has to follow the enumeration: if it falls more than
        // two behind, the last enumerators are never drawn.
        addEnum(s, &o->oper, 28, "pureop");
        addSize(s, &o->size, "size of PURE_ARITH");
        break;
    }
    case EXTEND::tag:
        addSize(s, &static_cast<EXTEND*>(op)->to, "to of EXTEND");
        break;
    case TRUNC::tag:
        addSize(s, &static_cast<TRUNC*>(op)->to, "to of TRUNC");
        break;
    case INT_TO_FLOAT::tag:
        addSize(s, &static_cast<INT_TO_FLOAT*>(op)->to, "to of INT_TO_FLOAT");
        break;
    case FLOAT_TO_BITS::tag:
        addSize(s, &static_cast<FLOAT_TO_BITS*>(op)->size, "size of FLOAT_TO_BITS");
        break;
    case BITS_TO_FLOAT::tag:
        addSize(s, &static_cast<BITS_TO_FLOAT*>(op)->size, "size of BITS_TO_FLOAT");
        break;
    case PURE_RAW_SUBSCRIPT::tag:
        addSize(s, &static_cast<PURE_RAW_SUBSCRIPT*>(op)->size, "size of PURE_RAW_SUBSCRIPT");
        break;
    case RAW_SELECT::tag:
        addSize(s, &static_cast<RAW_SELECT*>(op)->size, "size of RAW_SELECT");
        break;
    default:
        break;
    }
}

void walkLooker(Sites& s, CFG_Prim::looker* op)
{
    using namespace CFG_Prim;
    if (op->_tag == RAW_SUBSCRIPT::tag) {
        addSize(s, &static_cast<RAW_SUBSCRIPT*>(op)->size, "size of RAW_SUBSCRIPT");
    } else if (op->_tag == RAW_LOAD::tag) {
        addSize(s, &static_cast<RAW_LOAD*>(op)->size, "size of RAW_LOAD");
    }
}

void walkExp(Sites& s, CFG::exp** slot)
{
    // The slot is recorded before the walk goes down, so every nested expression is a place of its
    // own, and one replaced near the top takes its whole subtree with it.
    s.exps.push_back(slot);
    CFG::exp* e = *slot;
    switch (e->_tag) {
    case CFG::VAR::tag:
        s.vars.push_back(static_cast<CFG::VAR*>(e));
        s.names.push_back(static_cast<CFG::VAR*>(e)->name);
        break;
    case CFG::NUM::tag:
        addSize(s, &static_cast<CFG::NUM*>(e)->size, "size of NUM");
        break;
    case CFG::LOOKER::tag: {
        auto* l = static_cast<CFG::LOOKER*>(e);
        walkLooker(s, l->oper);
        addOper(s, &l->oper, random_CFG_Prim_looker, "looker");
        walkOperands(s, l->args);
        break;
    }
    case CFG::PURE::tag: {
        auto* p = static_cast<CFG::PURE*>(e);
        walkPure(s, p->oper);
        addOper(s, &p->oper, random_CFG_Prim_pure, "pure");
        walkOperands(s, p->args);
        break;
    }
    case CFG::SELECT::tag:
        walkExp(s, &static_cast<CFG::SELECT*>(e)->arg);
        break;
    default:  // LABEL
        break;
    }
}

void walkAlloc(Sites& s, CFG_Prim::alloc* op)
{
    using namespace CFG_Prim;
    if (op->_tag == RAW_RECORD::tag) {
        for (raw_ty* f : static_cast<RAW_RECORD*>(op)->fields) {
            addSize(s, &f->size, "size of a RAW_RECORD field");
        }
    } else if (op->_tag == RAW_ALLOC::tag) {
        addSize(s, &static_cast<RAW_ALLOC*>(op)->len, "len of RAW_ALLOC");
        addSize(s, &static_cast<RAW_ALLOC*>(op)->align, "align of RAW_ALLOC");
    }
}

void walkArith(Sites& s, CFG_Prim::arith* op)
{
    using namespace CFG_Prim;
    // With the using directive this is the operator CFG_Prim::ARITH; the statement of the same
    // name is written CFG::ARITH in walkStm.
    if (op->_tag == ARITH::tag) {
        auto* o = static_cast<ARITH*>(op);
        addEnum(s, &o->oper, 5, "arithop");
        addSize(s, &o->size, "size of ARITH");
    } else if (op->_tag == FLOAT_TO_INT::tag) {
        addSize(s, &static_cast<FLOAT_TO_INT*>(op)->to, "to of FLOAT_TO_INT");
    }
}

void walkSetter(Sites& s, CFG_Prim::setter* op)
{
    using namespace CFG_Prim;
    if (op->_tag == RAW_UPDATE::tag) {
        addSize(s, &static_cast<RAW_UPDATE*>(op)->size, "size of RAW_UPDATE");
    } else if (op->_tag == RAW_STORE::tag) {
        addSize(s, &static_cast<RAW_STORE*>(op)->size, "size of RAW_STORE");
    }
}

void walkBranch(Sites& s, CFG_Prim::branch* op)
{
    using namespace CFG_Prim;
    switch (op->_tag) {
    case CMP::tag: {
        auto* o = static_cast<CMP*>(op);
        addEnum(s, &o->oper, 6, "cmpop");
        addSize(s, &o->size, "size of CMP");
        break;
    }
    case FCMP::tag: {
        auto* o = static_cast<FCMP*>(op);
        addEnum(s, &o->oper, 14, "fcmpop");
        addSize(s, &o->size, "size of FCMP");
        break;
    }
    case FSGN::tag:
        addSize(s, &static_cast<FSGN*>(op)->size, "size of FSGN");
        break;
    default:
        break;
    }
}

void walkStm(Sites& s, CFG::stm** slot)
{
    // Records the statement, then recurses through its continuation, both arms of a branch and
    // each case of a switch. The recursion is thus as deep as the longest chain of statements in
    // the fragment.
    s.stms.push_back(slot);
    CFG::stm* st = *slot;
    switch (st->_tag) {
    case CFG::LET::tag: {
        auto* l = static_cast<CFG::LET*>(st);
        walkExp(s, &l->rhs);
        walkParam(s, l->var);
        walkStm(s, &l->next);
        break;
    }
    case CFG::ALLOC::tag: {
        auto* a = static_cast<CFG::ALLOC*>(st);
        walkAlloc(s, a->oper);
        addOper(s, &a->oper, random_CFG_Prim_alloc, "alloc");
        walkOperands(s, a->args);
        // The result of an allocation is a bare name without a type, so it is recorded here and
        // not through walkParam.
        s.binders.push_back(&a->result);
        s.names.push_back(a->result);
        walkStm(s, &a->next);
        break;
    }
    case CFG::APPLY::tag: {
        auto* a = static_cast<CFG::APPLY*>(st);
        walkExp(s, &a->fn);
        walkOperands(s, a->args);
        for (CFG::ty* t : a->argTys) {
            walkTy(s, t);
        }
        break;
    }
    case CFG::THROW::tag: {
        auto* t = static_cast<CFG::THROW*>(st);
        walkExp(s, &t->fn);
        walkOperands(s, t->args);
        for (CFG::ty* ty : t->argTys) {
            walkTy(s, ty);
        }
        break;
    }
    case CFG::GOTO::tag: {
        auto* g = static_cast<CFG::GOTO*>(st);
        // The node is kept, not its label, so that a mutation can redirect the jump; its arguments
        // are collected like any other operand list.
        s.gotos.push_back(g);
        walkOperands(s, g->args);
        break;
    }
    case CFG::SWITCH::tag: {
        auto* sw = static_cast<CFG::SWITCH*>(st);
        walkExp(s, &sw->arg);
        for (CFG::stm*& c : sw->cases) {
            walkStm(s, &c);
        }
        break;
    }
    case CFG::BRANCH::tag: {
        auto* b = static_cast<CFG::BRANCH*>(st);
        walkBranch(s, b->oper);
        addOper(s, &b->oper, random_CFG_Prim_branch, "branch");
        walkOperands(s, b->args);
        walkStm(s, &b->ifTrue);
        walkStm(s, &b->ifFalse);
        break;
    }
    case CFG::ARITH::tag: {
        auto* a = static_cast<CFG::ARITH*>(st);
        walkArith(s, a->oper);
        addOper(s, &a->oper, random_CFG_Prim_arith, "arith");
        walkOperands(s, a->args);
        walkParam(s, a->result);
        walkStm(s, &a->next);
        break;
    }
    case CFG::SETTER::tag: {
        auto* a = static_cast<CFG::SETTER*>(st);
        walkSetter(s, a->oper);
        addOper(s, &a->oper, random_CFG_Prim_setter, "setter");
        walkOperands(s, a->args);
        walkStm(s, &a->next);
        break;
    }
    case CFG::CALLGC::tag: {
        auto* c = static_cast<CFG::CALLGC*>(st);
        walkOperands(s, c->roots);
        // By reference, since the address of each element is stored as a binder.
        for (LV& n : c->newRoots) {
            s.binders.push_back(&n);
            s.names.push_back(n);
        }
        walkStm(s, &c->next);
        break;
    }
    default:  // RCC: the test programs have none
        break;
    }
}

Sites sitesOf(CFG::comp_unit& unit)
{
    Sites s;
    // The entry cluster is held apart from fns, so it is put in front. Only pointers are copied;
    // the fragments reached are the unit's own. Labels of all clusters go into one list, so a goto
    // may later be sent into another cluster.
    std::vector<CFG::cluster*> clusters = {unit.entry};
    clusters.insert(clusters.end(), unit.fns.begin(), unit.fns.end());
    for (CFG::cluster* c : clusters) {
        for (CFG::frag* f : c->frags) {
            s.frags.push_back(f);
            s.labels.push_back(f->label);
            for (CFG::param* p : f->params) {
                walkParam(s, p);
            }
            walkStm(s, &f->body);
        }
    }
    return s;
}

// ---- mutations ----

template <typename T>
T& pick(RandomSource& r, std::vector<T>& v)
{
    // The list must not be empty, as there would be no index to draw.
    return v[static_cast<std::size_t>(r.below(static_cast<int>(v.size())))];
}

int someSize(RandomSource& r)
{
    return kSizes[r.below(static_cast<int>(std::size(kSizes)))];
}

// A name of the unit now and then, any name otherwise.
LV someName(RandomSource& r, std::vector<LV>& known)
{
    // An empty list never reaches pick. Otherwise one draw in eight takes r.lvar() and the other
    // seven a name of the unit, which tends to give a known name in the wrong place.
    return known.empty() || r.below(8) == 0 ? r.lvar() : pick(r, known);
}

// A variable, a literal or a label: a leaf of any type.
CFG::exp* someLeaf(RandomSource& r, Sites& s)
{
    switch (r.below(3)) {
    case 0:
        return new CFG::VAR(someName(r, s.names));
    case 1:
        // The value runs from -1 to 3 and the size is drawn separately, so the literal need not
        // fit its width: 3 may come with size 1, or with size 0.
        return makeNum(r.below(5) - 1, someSize(r));
    default:
        return new CFG::LABEL(someName(r, s.labels));
    }
}

CFG::stm* copyOf(const CFG::stm& s)
{
    // Writing and reading back gives a deep copy with nodes of its own. Sharing the statement
    // instead would have it freed twice when the unit is deleted.
    asdl::memory_instream is(pickleOf(s));
    return CFG::stm::read(is);
}

// A split whose test is decided by nothing the unit knows.
CFG::stm* splitInto(CFG::stm* ifTrue, CFG::stm* ifFalse)
{
    // Both operands are literals, so the split reads no variable and can stand anywhere without
    // adding a use. The new node takes ownership of both arms.
    return new CFG::BRANCH(new CFG_Prim::CMP(CFG_Prim::cmpop::EQ, true, 64), {makeNum(0, 64), makeNum(1, 64)}, 0,
                           ifTrue, ifFalse);
}

// The statement after a binding statement, or null.
CFG::stm** bindingNext(CFG::stm* s)
{
    switch (s->_tag) {
    case CFG::LET::tag:
        return &static_cast<CFG::LET*>(s)->next;
    case CFG::ALLOC::tag:
        return &static_cast<CFG::ALLOC*>(s)->next;
    case CFG::ARITH::tag:
        return &static_cast<CFG::ARITH*>(s)->next;
    case CFG::CALLGC::tag:
        return &static_cast<CFG::CALLGC*>(s)->next;
    // A setter also has a next statement but binds nothing, so it yields null here, as do the
    // statements that branch or leave the fragment.
    default:
        return nullptr;
    }
}

std::string mutateOperands(RandomSource& r, Sites& s)
{
    std::vector<CFG::exp*>& args = *pick(r, s.operandLists);
    const int n = static_cast<int>(args.size());
    // An empty list always goes to the addition, since the other four choices need an operand to
    // work on.
    switch (n == 0 ? 4 : r.below(5)) {
    case 0: {
        const auto i = static_cast<std::size_t>(r.below(n));
        delete args[i];
        // Erasing removes only the pointer, so the node is deleted first.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        return "an operand dropped";
    }
    case 1: {
        // a copy through the pickle: each node has one owner
        CFG::exp* e = args[static_cast<std::size_t>(r.below(n))];
        asdl::memory_instream is(pickleOf(*e));
        // The copy goes to the end, so operands a, b may become a, b, a, one more than before.
        args.push_back(CFG::exp::read(is));
        return "an operand repeated";
    }
    case 2:
        // The two draws are independent and may give the same index, as they must when there is
        // one operand; the list then stays as it was.
        std::swap(args[static_cast<std::size_t>(r.below(n))], args[static_cast<std::size_t>(r.below(n))]);
        return "two operands swapped";
    case 3: {
        CFG::exp*& e = args[static_cast<std::size_t>(r.below(n))];
        delete e;
        // The new leaf is built after the old operand is freed, which works because someLeaf draws
        // from copied names and labels, not from the tree.
        e = someLeaf(r, s);
        return "an operand replaced by " + show(*e);
    }
    default:
        args.push_back(someLeaf(r, s));
        return "an operand added: " + show(*args.back());
    }
}

std::string mutateNesting(RandomSource& r, Sites& s)
{
    CFG::stm** slot = pick(r, s.stms);
    CFG::stm* st = *slot;
    CFG::stm** next = bindingNext(st);
    // If st binds x and S follows it, the true arm becomes st with S and the false arm a copy of S
    // alone, where a use of x no longer has that binding. Names bound within S are now bound in
    // both arms.
    if (next != nullptr && r.boolean()) {
        // the binding in the true arm only; the false arm goes on without it
        *slot = splitInto(st, copyOf(**next));
        return "a binding put into one arm of a new split";
    }
    if (r.boolean()) {
        *slot = new CFG::SWITCH(makeNum(0, 64), {st, copyOf(*st)});
        // The original and its copy share the same binders, so each name bound from here on is
        // bound once per case.
        return "a statement put into both cases of a new switch";
    }
    *slot = splitInto(st, copyOf(*st));
    return "a statement put into both arms of a new split";
}

} // namespace

std::string UnitMutator::mutate(CFG::comp_unit& unit)
{
    // The sites are collected afresh on each call, as the previous mutation may have left old
    // addresses dangling. Calls can therefore be stacked on one unit.
    Sites s = sitesOf(unit);
    for (;;) {
        // A kind that finds its list empty breaks out of the switch, and the loop draws another.
        // The text returned describes the one change made.
        switch (_r.below(9)) {
        case 0:
            if (!s.enums.empty()) {
                EnumField& f = pick(_r, s.enums);
                // Gives 0 to count + 2. For cmpop, with 6 enumerators, that is 0 to 8, of which 0,
                // 7 and 8 name none.
                const int v = _r.below(f.count + 3);
                f.set(v);
                return std::string(f.what) + " := " + std::to_string(v);
            }
            break;
        case 1:
            if (!s.opers.empty()) {
                OperSlot& o = pick(_r, s.opers);
                // The operands are kept, so their number and types may not suit the new operator.
                o.replace(_r);
                return std::string("a random ") + o.family + " operator";
            }
            break;
        case 2:
            if (!s.sizes.empty()) {
                auto& [field, what] = pick(_r, s.sizes);
                *field = someSize(_r);
                return std::string(what) + " := " + std::to_string(*field);
            }
            break;
        case 3:
            if (!s.operandLists.empty()) {
                return mutateOperands(_r, s);
            }
            break;
        case 4:
            if (!s.exps.empty()) {
                // A reference to the parent's field, so the assignment below replaces the
                // expression in the tree. The delete frees everything nested in it.
                CFG::exp*& e = *pick(_r, s.exps);
                delete e;
                e = someLeaf(_r, s);
                return "an expression replaced by " + show(*e);
            }
            break;
        case 5:
            // Without variables, or on the other side of the coin, a binding is renamed instead;
            // only when there are no bindings either is another kind drawn.
            if (!s.vars.empty() && _r.boolean()) {
                CFG::VAR* v = pick(_r, s.vars);
                // Only this one use changes. The name it gets may be bound elsewhere, with another
                // type, or nowhere.
                v->name = someName(_r, s.names);
                return "a variable renamed " + std::to_string(v->name);
            }
            if (!s.binders.empty()) {
                // The uses keep the old name, so they lose this binding, and the new name may
                // clash with one already bound.
                LV* b = pick(_r, s.binders);
                *b = someName(_r, s.names);
                return "a binding renamed " + std::to_string(*b);
            }
            break;
        case 6:
            if (!s.gotos.empty()) {
                CFG::GOTO* g = pick(_r, s.gotos);
                // The arguments are left alone, so the new target may expect others in number or
                // type.
                g->label = someName(_r, s.labels);
                return "a goto to " + std::to_string(g->label);
            }
            break;
        case 7: {
            // Picked without a test for emptiness, as are the statements in mutateNesting, so the
            // unit must have at least one fragment.
            CFG::frag* f = pick(_r, s.frags);
            const int kind = _r.below(6);
            // The number is cast unchecked, and the fragment keeps its parameters and body under
            // the new kind.
            f->kind = static_cast<CFG::frag_kind>(kind);
            return "fragment " + std::to_string(f->label) + " of kind " + std::to_string(kind);
        }
        default:
            return mutateNesting(_r, s);
        }
    }
}

} // namespace talvo::cfgtest
