#!/usr/bin/env python3
"""Writes the C++ of the pickled CFG form from cfg.schema.

    gen-cfg.py SCHEMA OUTDIR

Writes into OUTDIR, for each module M of the schema (file name f(M): CFG_Prim
gives cfg-prim, LambdaVar lambda-var):

  f(M).hpp              the classes, enumerations, aliases and readers
  f(M).cpp              the readers and destructors (none for a module whose
                        only types are primitives: their readers are by hand)
  f(M)-no-codegen.cpp   for a module with virtual code-generation operations:
                        definitions of them that stop the program, for
                        programs that read units but generate no code

and, for the tests only:

  cfg-testing.hpp/.cpp  writer, structural equality, printer, node count and
                        random generator of every sum and product type

Standard library only.
"""

import re
import sys
from dataclasses import dataclass, field
from pathlib import Path

BUILTINS = {"int", "uint", "bool", "string", "integer", "integer?"}
CXX_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "const", "continue", "default", "delete", "do", "double", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "not", "operator", "or",
    "private", "protected", "public", "register", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef",
    "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while",
    "xor",
    # names of the generated code's own variables
    "is", "os", "tag", "nesting", "out", "r", "depth", "k", "n", "p", "v", "a", "b", "x", "y",
}


class SchemaError(Exception):
    pass


# ------------------------------------------------------------------ model

@dataclass
class TypeRef:
    module: str          # module of a declared type, None for a builtin
    name: str
    seq: bool = False
    decl: object = None  # resolved declaration (None for builtins)


@dataclass
class Field:
    name: str
    type: TypeRef
    comment: str = ""


@dataclass
class Method:
    result: str
    name: str
    params: str          # the C++ parameter list as written


@dataclass
class Member:
    name: str
    cxx: str
    init: str
    comment: str = ""


@dataclass
class Decl:
    kind: str            # primitive, alias, enum, product, sum
    module: str
    name: str
    comment: str = ""
    cxx: str = ""        # primitive: the C++ type
    prim: str = ""       # alias: the builtin it names
    enumerators: list = field(default_factory=list)
    fields: list = field(default_factory=list)      # product
    attrs: set = field(default_factory=set)         # product
    ctors: list = field(default_factory=list)       # sum
    members: list = field(default_factory=list)
    virtuals: list = field(default_factory=list)    # sum
    methods: list = field(default_factory=list)     # product

    @property
    def qname(self):
        return f"{self.module}::{self.name}"

    @property
    def is_node(self):
        return self.kind in ("product", "sum")


@dataclass
class Ctor:
    tag: int
    name: str
    sum: Decl
    fields: list = field(default_factory=list)
    attrs: set = field(default_factory=set)
    comment: str = ""

    @property
    def qname(self):
        return f"{self.sum.module}::{self.name}"


@dataclass
class Module:
    name: str
    decls: list = field(default_factory=list)

    @property
    def file(self):
        s = re.sub(r"([a-z])([A-Z])", r"\1-\2", self.name)
        return s.replace("_", "-").lower()


# ----------------------------------------------------------------- parser

def logical_lines(text):
    """Yields (line number, indentation, code, comments) with field lists
    that run over several lines, and enumerations continued on lines that
    begin with "|", joined; comments are kept per field."""
    merged = []
    for line in physical_groups(text):
        if merged and line[2].startswith("|"):
            merged[-1] = (merged[-1][0], merged[-1][1], merged[-1][2] + " " + line[2],
                          merged[-1][3] + line[3])
        else:
            merged.append(line)
    yield from merged


def physical_groups(text):
    pending = None
    for no, raw in enumerate(text.splitlines(), 1):
        code, _, comment = raw.partition("#")
        comment = comment.strip()
        if pending is None:
            if not code.strip():
                continue
            indent = len(code) - len(code.lstrip())
            pending = [no, indent, code.strip(), []]
        else:
            pending[2] += " " + code.strip()
        # the comment belongs to the last field begun so far on this line
        pending[3].append((pending[2].count(":"), comment))
        if pending[2].count("(") == pending[2].count(")"):
            yield tuple(pending)
            pending = None
    if pending is not None:
        raise SchemaError(f"line {pending[0]}: unclosed parenthesis")


def comment_for(comments, index):
    """The comment of field `index` (0-based): the comment of the line on
    which its colon came, when that line's last field is this one."""
    for colons, text in comments:
        if text and colons == index + 1:
            return text
    return ""


def decl_comment(comments):
    return comments[0][1] if comments and comments[0][0] <= 0 else ""


def parse_fields(text, comments, where):
    fields = []
    if not text.strip():
        return fields
    for i, part in enumerate(text.split(",")):
        m = re.fullmatch(r"\s*(\w+)\s*:\s*([\w.?]+)(\*?)\s*", part)
        if not m:
            raise SchemaError(f"{where}: bad field '{part.strip()}'")
        name, tname, star = m.groups()
        if name in CXX_KEYWORDS:
            raise SchemaError(f"{where}: field name '{name}' is reserved")
        mod, _, base = tname.rpartition(".")
        fields.append(Field(name, TypeRef(mod or None, base, bool(star)),
                            comment_for(comments, i)))
    return fields


def parse_header(code, where):
    """NAME[(FIELDS)] ATTRS -> name, field text, attributes."""
    m = re.fullmatch(r"(\w+)\s*(?:\((.*)\))?\s*([\w\s]*)", code)
    if not m:
        raise SchemaError(f"{where}: cannot read '{code}'")
    name, ftext, attrs = m.groups()
    return name, ftext or "", set(attrs.split())


def parse_method(text, where):
    m = re.fullmatch(r"(.+?)\s*\b(\w+)\s*\((.*)\)", text.strip())
    if not m:
        raise SchemaError(f"{where}: bad operation '{text}'")
    return Method(*m.groups())


def parse(text):
    modules = []
    cur_mod = None
    cur_decl = None
    for no, indent, code, comments in logical_lines(text):
        where = f"line {no}"
        word, _, rest = code.partition(" ")
        rest = rest.strip()
        if word == "module":
            cur_mod = Module(rest)
            modules.append(cur_mod)
            cur_decl = None
            continue
        if cur_mod is None:
            raise SchemaError(f"{where}: declaration outside a module")
        if word in ("primitive", "alias", "enum"):
            m = re.fullmatch(r"(\w+)\s*=\s*(.+)", rest)
            if not m:
                raise SchemaError(f"{where}: expected NAME = ...")
            d = Decl(word, cur_mod.name, m.group(1), decl_comment(comments))
            if word == "primitive":
                d.cxx = m.group(2).strip()
            elif word == "alias":
                d.prim = m.group(2).strip()
                if d.prim not in BUILTINS:
                    raise SchemaError(f"{where}: an alias names a builtin type")
            else:
                d.enumerators = [e.strip() for e in m.group(2).split("|")]
            cur_mod.decls.append(d)
            cur_decl = d
        elif word in ("product", "sum"):
            name, ftext, attrs = parse_header(rest, where)
            d = Decl(word, cur_mod.name, name, decl_comment(comments))
            if word == "product":
                d.fields = parse_fields(ftext, comments, where)
                d.attrs = attrs
            elif ftext or attrs:
                raise SchemaError(f"{where}: a sum lists its constructors below it")
            cur_mod.decls.append(d)
            cur_decl = d
        elif word == "member":
            m = re.fullmatch(r"(\w+)\s*:\s*([^=]+?)\s*(?:=\s*(.+))?", rest)
            if not m or cur_decl is None or not cur_decl.is_node:
                raise SchemaError(f"{where}: bad member")
            cur_decl.members.append(Member(m.group(1), m.group(2), m.group(3) or "",
                                           comments[0][1] if comments else ""))
        elif word == "virtual":
            if cur_decl is None or cur_decl.kind != "sum":
                raise SchemaError(f"{where}: virtual outside a sum")
            cur_decl.virtuals.append(parse_method(rest, where))
        elif word == "method":
            if cur_decl is None or cur_decl.kind != "product":
                raise SchemaError(f"{where}: method outside a product")
            cur_decl.methods.append(parse_method(rest, where))
        elif word.isdigit():
            if cur_decl is None or cur_decl.kind != "sum":
                raise SchemaError(f"{where}: constructor outside a sum")
            name, ftext, attrs = parse_header(rest, where)
            c = Ctor(int(word), name, cur_decl, parse_fields(ftext, comments, where),
                     attrs, decl_comment(comments))
            if c.tag != len(cur_decl.ctors) + 1:
                raise SchemaError(f"{where}: tag {c.tag} of {name} is not "
                                  f"{len(cur_decl.ctors) + 1}, its place in the sum")
            cur_decl.ctors.append(c)
        else:
            raise SchemaError(f"{where}: unknown declaration '{word}'")
    resolve(modules)
    return modules


def resolve(modules):
    table = {(m.name, d.name): d for m in modules for d in m.decls}
    for m in modules:
        for d in m.decls:
            if d.kind == "sum" and not d.ctors:
                raise SchemaError(f"{d.qname}: a sum without constructors")
            field_lists = [d.fields] + [c.fields for c in d.ctors]
            for fl in field_lists:
                for f in fl:
                    t = f.type
                    if t.module is None and t.name in BUILTINS:
                        if t.seq:
                            raise SchemaError(f"{d.qname}.{f.name}: sequences of builtins")
                        continue
                    if t.module is None and t.name.endswith("?"):
                        raise SchemaError(f"{d.qname}.{f.name}: unknown option type")
                    t.module = t.module or m.name
                    t.decl = table.get((t.module, t.name))
                    if t.decl is None:
                        raise SchemaError(f"{d.qname}.{f.name}: unknown type "
                                          f"{t.module}.{t.name}")
                    if t.seq and not (t.decl.is_node or t.decl.kind == "primitive"):
                        raise SchemaError(f"{d.qname}.{f.name}: unsupported sequence")
            for c in d.ctors:
                if "make" not in c.attrs and c.attrs:
                    raise SchemaError(f"{c.qname}: unknown attribute {c.attrs}")
            if d.attrs - {"make", "root"}:
                raise SchemaError(f"{d.qname}: unknown attribute {d.attrs}")


# ------------------------------------------------------- shared C++ views

def all_decls(modules):
    return [d for m in modules for d in m.decls]


def seq_elements(modules):
    """Declarations used as sequence elements, in schema order."""
    used = set()
    for d in all_decls(modules):
        for fl in [d.fields] + [c.fields for c in d.ctors]:
            for f in fl:
                if f.type.seq:
                    used.add((f.type.decl.module, f.type.decl.name))
    return [d for d in all_decls(modules) if (d.module, d.name) in used]


def elem_cxx(t):
    d = t.decl
    if d is None:
        return {"int": "int", "uint": "unsigned int", "bool": "bool",
                "string": "std::string", "integer": "asdl::integer",
                "integer?": "std::optional<asdl::integer>"}[t.name]
    if d.is_node:
        return f"{d.qname}*"
    return d.qname


def member_cxx(t):
    return f"std::vector<{elem_cxx(t)}>" if t.seq else elem_cxx(t)


def param_cxx(t, for_make=False):
    """Constructors take every field by value and move it in; factories take
    sequences by const reference (the caller keeps its vector)."""
    if for_make and t.seq:
        return f"const {member_cxx(t)}&"
    return member_cxx(t)


def movable(t):
    return t.seq or (t.decl is None and t.name in ("string", "integer", "integer?")) \
        or (t.decl is not None and t.decl.kind == "alias" and t.decl.prim == "string")


def reader_expr(t):
    d = t.decl
    if t.seq:
        return f"{d.module}::read_{d.name}_seq(is)"
    if d is None:
        return {"int": "asdl::read_int(is)", "uint": "asdl::read_uint(is)",
                "bool": "talvo::cfgcg::readBool(is)", "string": "asdl::read_string(is)",
                "integer": "asdl::integer(is)",
                "integer?": "asdl::read_integer_option(is)"}[t.name]
    if d.is_node:
        return f"{d.qname}::read(is)"
    return f"{d.module}::read_{d.name}(is)"


def builtin_of(t):
    """The builtin a non-node, non-sequence field is made of (aliases seen
    through), or None for enumerations and primitives."""
    if t.decl is None:
        return t.name
    if t.decl.kind == "alias":
        return t.decl.prim
    return None


def prim_cxx(prim):
    return {"int": "int", "uint": "unsigned int", "bool": "bool", "string": "std::string",
            "integer": "asdl::integer", "integer?": "std::optional<asdl::integer>"}[prim]


def referenced_modules(mod, modules):
    names = set()
    for d in mod.decls:
        for fl in [d.fields] + [c.fields for c in d.ctors]:
            for f in fl:
                if f.type.decl is not None and f.type.decl.module != mod.name:
                    names.add(f.type.decl.module)
    return [m for m in modules if m.name in names]


def uses_builtin(mod, names):
    for d in mod.decls:
        if d.kind == "alias" and d.prim in names:
            return True
        for fl in [d.fields] + [c.fields for c in d.ctors]:
            for f in fl:
                if f.type.decl is None and f.type.name in names:
                    return True
    return False


def foreign_decls(mod):
    """Forward declarations of the types that members and operations name
    (LLVM's and the code generator's), so that no LLVM header is needed."""
    text = " ".join(m.cxx for d in mod.decls for m in d.members)
    text += " ".join(f"{v.result} {v.params}" for d in mod.decls
                     for v in d.virtuals + d.methods)
    out = []
    llvm = sorted(set(re.findall(r"\bllvm::(\w+)", text)))
    if llvm:
        out.append("namespace llvm {\n" + "".join(f"class {n};\n" for n in llvm) + "}")
    cg = sorted(set(re.findall(r"\btalvo::cfgcg::(\w+)", text)))
    if cg:
        out.append("namespace talvo::cfgcg {\n" + "".join(f"class {n};\n" for n in cg)
                   + "}")
    return "\n".join(out)


GENERATED = "// Generated by runtime/cfgcg/gen/gen-cfg.py from cfg.schema: do not edit.\n"


def doc(comment, indent=""):
    return f"{indent}/// {comment}\n" if comment else ""


def trailing(comment):
    return f"  ///< {comment}" if comment else ""


# ------------------------------------------------------------ the classes

def class_members(fields):
    return "".join(f"    {member_cxx(f.type)} {f.name};{trailing(f.comment)}\n" for f in fields)


def extra_members(members):
    out = ""
    for m in members:
        init = f" = {m.init}" if m.init else ""
        out += f"    {m.cxx} {m.name}{init};{trailing(m.comment)}\n"
    return out


def ctor_params(fields, for_make=False):
    return ", ".join(f"{param_cxx(f.type, for_make)} {f.name}" for f in fields)


def ctor_args(fields):
    return ", ".join(f"std::move({f.name})" if movable(f.type) else f.name for f in fields)


def make_decl(cls, fields):
    return f"    static {cls}* make({ctor_params(fields, True)});\n"


def no_copy(name):
    return (f"    {name}(const {name}&) = delete;\n"
            f"    {name}& operator=(const {name}&) = delete;\n")


def emit_sum_base(d):
    out = doc(d.comment)
    out += f"class {d.name} {{\npublic:\n"
    out += f"    explicit {d.name}(int tag) : _tag(tag) {{}}\n"
    out += no_copy(d.name)
    out += f"    virtual ~{d.name}();\n"
    for v in d.virtuals:
        out += f"    virtual {v.result} {v.name}({v.params}) = 0;\n"
    out += f"\n    /// Reads one {d.name}: its tag byte, then that constructor's fields.\n"
    out += f"    static {d.qname}* read(asdl::instream& is);\n\n"
    out += "    int _tag;  ///< the constructor's number, its tag byte on the wire\n"
    out += extra_members(d.members)
    out += "};\n"
    return out


def emit_ctor_class(c):
    d = c.sum
    out = doc(c.comment)
    out += f"class {c.name} : public {d.qname} {{\npublic:\n"
    out += f"    static constexpr int tag = {c.tag};  ///< the _tag of every {c.name}\n\n"
    if c.fields:
        out += f"    {'explicit ' if len(c.fields) == 1 else ''}{c.name}({ctor_params(c.fields)});\n"
    else:
        out += f"    {c.name}();\n"
    out += f"    ~{c.name}() override;\n"
    for v in d.virtuals:
        out += f"    {v.result} {v.name}({v.params}) override;\n"
    if "make" in c.attrs:
        out += make_decl(c.qname, c.fields)
    if c.fields:
        out += "\n" + class_members(c.fields)
    out += "};\n"
    return out


def emit_product(d):
    out = doc(d.comment)
    out += f"class {d.name} {{\npublic:\n"
    out += f"    {'explicit ' if len(d.fields) == 1 else ''}{d.name}({ctor_params(d.fields)});\n"
    out += no_copy(d.name)
    out += f"    ~{d.name}();\n"
    out += f"\n    /// Reads one {d.name}: its fields in order.\n"
    out += f"    static {d.qname}* read(asdl::instream& is);\n"
    if "make" in d.attrs:
        out += make_decl(d.qname, d.fields)
    for m in d.methods:
        out += f"    {m.result} {m.name}({m.params});\n"
    out += "\n" + class_members(d.fields) + extra_members(d.members)
    out += "};\n"
    return out


def emit_header(mod, modules):
    out = GENERATED
    out += f"// Module {mod.name} of the pickled CFG form.\n\n#pragma once\n\n"
    std = ["<string>", "<vector>"]
    if uses_builtin(mod, {"integer?"}):
        std.append("<optional>")
    out += "".join(f"#include {h}\n" for h in sorted(std))
    out += '\n#include "asdl/asdl.hpp"\n'
    out += "".join(f'#include "{m.file}.hpp"\n' for m in referenced_modules(mod, modules))
    fwd = foreign_decls(mod)
    if fwd:
        out += "\n" + fwd + "\n"
    out += f"\nnamespace {mod.name} {{\n\n"

    for d in mod.decls:
        if d.kind == "primitive":
            out += doc(d.comment) + f"using {d.name} = {d.cxx};\n"
            out += f"{d.name} read_{d.name}(asdl::instream& is);\n\n"
        elif d.kind == "alias":
            out += doc(d.comment) + f"using {d.name} = {prim_cxx(d.prim)};\n"
            out += f"{d.name} read_{d.name}(asdl::instream& is);\n\n"
        elif d.kind == "enum":
            # int underlying type: every byte read is a value of the type
            out += doc(d.comment) + f"enum class {d.name} : int {{\n"
            out += "".join(f"    {e} = {i},\n" for i, e in enumerate(d.enumerators, 1))
            out += "};\n"
            out += f"/// One byte, kept as it is: no range check.\n"
            out += f"{d.name} read_{d.name}(asdl::instream& is);\n\n"

    nodes = [d for d in mod.decls if d.is_node]
    if nodes:
        for d in nodes:
            out += f"class {d.name};\n"
            out += "".join(f"class {c.name};\n" for c in d.ctors)
        out += "\n"
    for d in seq_elements(modules):
        if d.module == mod.name:
            out += f"std::vector<{elem_cxx(TypeRef(d.module, d.name, False, d))}> " \
                   f"read_{d.name}_seq(asdl::instream& is);\n"
    for d in nodes:
        out += "\n"
        if d.kind == "product":
            out += emit_product(d)
        else:
            out += emit_sum_base(d)
            for c in d.ctors:
                out += "\n" + emit_ctor_class(c)
    out += f"\n}} // namespace {mod.name}\n"
    return out


# ------------------------------------------------- readers and destructors

def read_fields(fields, indent):
    return "".join(f"{indent}{member_cxx(f.type)} {f.name} = {reader_expr(f.type)};\n"
                   for f in fields)


def destroy_fields(fields):
    out = ""
    for f in fields:
        d = f.type.decl
        if d is None or not d.is_node:
            continue
        if f.type.seq:
            out += f"    for ({d.qname}* p : {f.name}) {{\n        delete p;\n    }}\n"
        else:
            out += f"    delete {f.name};\n"
    return out


def emit_ctor_defs(cls, base_init, fields, attrs):
    init = [base_init] if base_init else []
    init += [f"{f.name}(std::move({f.name}))" if movable(f.type) else f"{f.name}({f.name})"
             for f in fields]
    out = f"{cls}::{cls.rsplit('::', 1)[1]}({ctor_params(fields)})"
    out += f"\n    : {', '.join(init)}\n{{\n}}\n\n" if init else "\n{\n}\n\n"
    out += f"{cls}::~{cls.rsplit('::', 1)[1]}()\n{{\n{destroy_fields(fields)}}}\n\n"
    if "make" in attrs:
        args = ", ".join(f"std::move({f.name})" if movable(f.type) and not f.type.seq
                         else f.name for f in fields)
        out += f"{cls}* {cls}::make({ctor_params(fields, True)})\n{{\n"
        out += f"    return new {cls}({args});\n}}\n\n"
    return out


def emit_source(mod, modules):
    out = GENERATED
    out += f"// Readers and destructors of module {mod.name}.\n\n"
    out += f'#include "{mod.file}.hpp"\n\n#include <cstdlib>\n#include <utility>\n\n'
    out += '#include "cfg-read.hpp"\n\n'
    for d in mod.decls:
        if d.kind == "alias":
            out += f"{d.qname} {mod.name}::read_{d.name}(asdl::instream& is)\n{{\n"
            out += f"    return {reader_expr(TypeRef(None, d.prim))};\n}}\n\n"
        elif d.kind == "enum":
            out += f"{d.qname} {mod.name}::read_{d.name}(asdl::instream& is)\n{{\n"
            out += f"    return static_cast<{d.qname}>(is.getb());\n}}\n\n"
    for d in seq_elements(modules):
        if d.module == mod.name and d.is_node:
            out += f"std::vector<{d.qname}*> {mod.name}::read_{d.name}_seq(asdl::instream& is)\n"
            out += f"{{\n    return asdl::read_seq<{d.qname}>(is);\n}}\n\n"
    for d in mod.decls:
        if d.kind == "product":
            out += f"// {'-' * 60} {d.name}\n\n"
            out += emit_ctor_defs(d.qname, "", d.fields, d.attrs)
            out += f"{d.qname}* {d.qname}::read(asdl::instream& is)\n{{\n"
            out += "    talvo::cfgcg::NestingGuard nesting(is);\n"
            out += read_fields(d.fields, "    ")
            if "root" in d.attrs:
                out += "    talvo::cfgcg::checkStreamAfterRoot(is);\n"
            out += f"    return new {d.qname}({ctor_args(d.fields)});\n}}\n\n"
        elif d.kind == "sum":
            out += f"// {'-' * 60} {d.name}\n\n"
            out += f"{d.qname}::~{d.name}() = default;\n\n"
            # Each constructor's fields are read in a function of its own, so
            # that the frame of the recursive reader holds only that
            # constructor's locals, not those of all constructors at once.
            out += "namespace {\n\n"
            for c in d.ctors:
                if not c.fields:
                    continue
                out += f"[[gnu::noinline]] {d.qname}* read_{c.name}(asdl::instream& is)\n{{\n"
                out += read_fields(c.fields, "    ")
                out += f"    return new {c.qname}({ctor_args(c.fields)});\n}}\n\n"
            out += "} // namespace\n\n"
            out += f"{d.qname}* {d.qname}::read(asdl::instream& is)\n{{\n"
            out += "    talvo::cfgcg::NestingGuard nesting(is);\n"
            out += "    const uint8_t tag = is.getb();\n    switch (tag) {\n"
            for c in d.ctors:
                ret = f"read_{c.name}(is)" if c.fields else f"new {c.qname}()"
                out += f"    case {c.tag}:\n        return {ret};\n"
            # invalidTag does not return, but it is virtual, so nothing says so
            out += f'    default:\n        is.invalidTag(tag, "{d.name}");\n    }}\n'
            out += "    std::abort();\n}\n\n"
            for c in d.ctors:
                out += emit_ctor_defs(c.qname, f"{d.qname}({c.tag})", c.fields, c.attrs)
    return out


def emit_no_codegen(mod):
    out = GENERATED
    out += (f"// The code-generation operations of module {mod.name} for programs that\n"
            "// read CFG units but generate no code: each stops the program.  The code\n"
            "// generator defines the real ones, and a program links one or the other.\n\n")
    out += f'#include "{mod.file}.hpp"\n\n#include "cfg-no-codegen.hpp"\n\n'
    for d in mod.decls:
        for c in d.ctors:
            for v in d.virtuals:
                out += f"{v.result} {c.qname}::{v.name}({v.params})\n{{\n"
                out += f'    talvo::cfgcg::noCodeGenerator("{c.qname}::{v.name}");\n}}\n\n'
    return out


# --------------------------------------------------------- the test side

def node_height(modules):
    """The least nesting of nodes that a value of each sum constructor and
    product needs (sequences may be empty); the random generator keeps to
    these once its depth is used up, so that every tree it makes is finite."""
    INF = 1 << 30
    h = {}
    items = []
    for d in all_decls(modules):
        if d.kind == "product":
            items.append((d.qname, d.fields))
        for c in d.ctors:
            items.append((c.qname, c.fields))
        if d.is_node:
            h[d.qname] = INF
    for key, _ in items:
        h[key] = INF
    changed = True
    while changed:
        changed = False
        for key, fields in items:
            sub = [h[f.type.decl.qname] for f in fields
                   if f.type.decl is not None and f.type.decl.is_node and not f.type.seq]
            v = 1 + max(sub, default=0)
            if v < h[key]:
                h[key] = v
                changed = True
        for d in all_decls(modules):
            if d.kind == "sum":
                v = min(h[c.qname] for c in d.ctors)
                if v < h[d.qname]:
                    h[d.qname] = v
                    changed = True
    for key, v in h.items():
        if v >= INF:
            raise SchemaError(f"{key}: no finite value")
    return h


def fn_suffix(d):
    return f"{d.module}_{d.name}"


def t_write(t, expr, indent):
    d = t.decl
    if t.seq:
        inner = t_write(TypeRef(t.module, t.name, False, d), "x", indent + "    ")
        return (f"{indent}asdl::write_uint(os, static_cast<uint32_t>({expr}.size()));\n"
                f"{indent}for (const auto& x : {expr}) {{\n{inner}{indent}}}\n")
    b = builtin_of(t)
    if b is not None:
        return {"int": f"{indent}asdl::write_int(os, {expr});\n",
                "uint": f"{indent}asdl::write_uint(os, {expr});\n",
                "bool": f"{indent}writeBool(os, {expr});\n",
                "string": f"{indent}asdl::write_string(os, {expr});\n",
                "integer": f"{indent}{expr}.write(os);\n",
                "integer?": f"{indent}writeIntegerOption(os, {expr});\n"}[b]
    if d.kind == "enum":
        return f"{indent}writeEnumByte(os, static_cast<int>({expr}));\n"
    if d.kind == "primitive":
        return f"{indent}write_{d.name}(os, {expr});\n"
    return f"{indent}write(os, *notNull({expr}, \"{d.qname}\"));\n"


def t_equal(t, a, b):
    d = t.decl
    if t.seq:
        if d.kind == "primitive":
            return f"{a} == {b}"
        return f"equalSeq({a}, {b})"
    if d is not None and d.is_node:
        return f"equalNode({a}, {b})"
    return f"{a} == {b}"


def t_print(t, expr):
    d = t.decl
    if t.seq:
        return f"printSeq(out, {expr})"
    b = builtin_of(t)
    if b is not None:
        return {"int": f"out << {expr}", "uint": f"out << {expr}",
                "bool": f"out << ({expr} ? \"true\" : \"false\")",
                "string": f"printString(out, {expr})",
                "integer": f"out << {expr}.toString()",
                "integer?": f"printIntegerOption(out, {expr})"}[b]
    if d.kind in ("enum", "primitive"):
        return f"print(out, {expr})"
    return f"printNode(out, {expr})"


def t_random(t, depth):
    d = t.decl
    if t.seq:
        return f"randomSeq<{elem_cxx(t)}>(r, {depth}, [&r]([[maybe_unused]] int k) {{ return " \
               f"{t_random(TypeRef(t.module, t.name, False, d), 'k')}; }})"
    b = builtin_of(t)
    if b is not None:
        return {"int": "r.int30()", "uint": "r.uint30()", "bool": "r.boolean()",
                "string": "r.string()", "integer": "r.integer()",
                "integer?": "r.integerOption()"}[b]
    if d.kind == "enum":
        return f"static_cast<{d.qname}>(r.byte())"
    if d.kind == "primitive":
        return f"random_{d.name}(r)"
    return f"random_{fn_suffix(d)}(r, {depth})"


def field_list_code(fields, obj, kind, other="b"):
    """Bodies of write / equal / print / count for one field list; `obj`
    (and `other` for equal) name the values."""
    if kind == "write":
        return "".join(t_write(f.type, f"{obj}.{f.name}", "    ") for f in fields)
    if kind == "equal":
        if not fields:
            return "    return true;\n"
        return "    return " + "\n        && ".join(
            t_equal(f.type, f"{obj}.{f.name}", f"{other}.{f.name}") for f in fields) + ";\n"
    if kind == "count":
        out = "    std::size_t n = 1;\n"
        for f in fields:
            d = f.type.decl
            if d is None or not d.is_node:
                continue
            if f.type.seq:
                out += f"    for (const auto* p : {obj}.{f.name}) {{\n" \
                       f"        n += p != nullptr ? countNodes(*p) : 0;\n    }}\n"
            else:
                out += f"    n += {obj}.{f.name} != nullptr ? countNodes(*{obj}.{f.name}) : 0;\n"
        return out + "    return n;\n"
    raise ValueError(kind)


def print_body(name, fields, obj):
    if not fields:
        return f'    out << "{name}";\n'
    out = f'    out << "{name}(";\n'
    for i, f in enumerate(fields):
        sep = ", " if i else ""
        out += f'    out << "{sep}{f.name}=";\n    {t_print(f.type, f"{obj}.{f.name}")};\n'
    return out + '    out << ")";\n'


def emit_testing_header(modules):
    out = GENERATED
    out += ("// For tests only, for every sum and product type T of the CFG form:\n"
            "//   write(os, v)       the pickle of v, every value in its shortest form\n"
            "//   equal(a, b)        the same constructors and field values throughout\n"
            "//   print(out, v)      CTOR(field=value, ...), or CTOR alone without fields;\n"
            "//                      products as type(field=value, ...), sequences as\n"
            "//                      [a, b], enumerators by name (other bytes as numbers),\n"
            "//                      options as the value or NONE\n"
            "//   countNodes(v)      the sum and product values in the tree\n"
            "//   random_M_T(r, d)   a random tree; below d levels only the shallowest\n"
            "//                      constructors, so that it ends\n"
            "// The members that code generation fills (not in the pickle) take no part\n"
            "// in any of them.\n\n#pragma once\n\n")
    out += "#include <cstddef>\n#include <ostream>\n\n"
    out += "".join(f'#include "{m.file}.hpp"\n' for m in modules)
    out += '#include "cfg-testing-support.hpp"\n\nnamespace talvo::cfgtest {\n\n'
    for d in all_decls(modules):
        if d.kind == "enum":
            out += f"void print(std::ostream& out, {d.qname} v);\n"
        elif d.is_node:
            q = d.qname
            out += f"\n// {q}\n"
            out += f"void write(asdl::outstream& os, const {q}& v);\n"
            out += f"bool equal(const {q}& a, const {q}& b);\n"
            out += f"void print(std::ostream& out, const {q}& v);\n"
            out += f"std::size_t countNodes(const {q}& v);\n"
            out += f"{q}* random_{fn_suffix(d)}(RandomSource& r, int depth);\n"
    out += "\n} // namespace talvo::cfgtest\n"
    return out


# Defined after every per-type overload is declared, so that the unqualified
# calls in them find those overloads (the types live in other namespaces).
TESTING_TEMPLATES = """
namespace {

template <typename T>
const T* notNull(const T* p, const char* type)
{
    if (p == nullptr) {
        throw std::invalid_argument(std::string("a null ") + type + " in a CFG tree");
    }
    return p;
}

template <typename T>
bool equalNode(const T* a, const T* b)
{
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return equal(*a, *b);
}

template <typename T>
bool equalSeq(const std::vector<T*>& a, const std::vector<T*>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!equalNode(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

template <typename T>
void printNode(std::ostream& out, const T* p)
{
    if (p == nullptr) {
        out << "null";
    } else {
        print(out, *p);
    }
}

template <typename T>
void printElem(std::ostream& out, const T* p)
{
    printNode(out, p);
}

void printElem(std::ostream& out, LambdaVar::lvar v)
{
    print(out, v);
}

template <typename T>
void printSeq(std::ostream& out, const std::vector<T>& seq)
{
    out << "[";
    for (std::size_t i = 0; i < seq.size(); ++i) {
        out << (i > 0 ? ", " : "");
        printElem(out, seq[i]);
    }
    out << "]";
}

template <typename E, typename F>
std::vector<E> randomSeq(RandomSource& r, int depth, F elem)
{
    const int n = r.seqLength(depth);
    std::vector<E> seq;
    seq.reserve(n);
    for (int i = 0; i < n; ++i) {
        seq.push_back(elem(depth));
    }
    return seq;
}

} // namespace

"""


def emit_testing_source(modules, heights):
    out = GENERATED + '\n#include "cfg-testing.hpp"\n\n'
    out += "#include <stdexcept>\n#include <string>\n#include <utility>\n#include <vector>\n\n"
    out += "namespace talvo::cfgtest {\n" + TESTING_TEMPLATES
    for d in all_decls(modules):
        if d.kind == "enum":
            out += f"void print(std::ostream& out, {d.qname} v)\n{{\n"
            out += "    switch (v) {\n"
            for e in d.enumerators:
                out += f'    case {d.qname}::{e}:\n        out << "{e}";\n        return;\n'
            out += "    }\n    out << static_cast<int>(v);\n}\n\n"
    for d in all_decls(modules):
        if not d.is_node:
            continue
        q = d.qname
        out += f"// {'-' * 60} {q}\n\n"
        if d.kind == "product":
            out += f"void write(asdl::outstream& os, const {q}& v)\n{{\n"
            out += field_list_code(d.fields, "v", "write") + "}\n\n"
            out += f"bool equal(const {q}& a, const {q}& b)\n{{\n"
            out += field_list_code(d.fields, "a", "equal", "b") + "}\n\n"
            out += f"void print(std::ostream& out, const {q}& v)\n{{\n"
            out += print_body(d.name, d.fields, "v") + "}\n\n"
            out += f"std::size_t countNodes(const {q}& v)\n{{\n"
            out += field_list_code(d.fields, "v", "count") + "}\n\n"
            out += f"{q}* random_{fn_suffix(d)}(RandomSource& r, int depth)\n{{\n"
            out += "    [[maybe_unused]] const int k = depth - 1;\n"
            out += "".join(f"    {member_cxx(f.type)} {f.name} = {t_random(f.type, 'k')};\n"
                           for f in d.fields)
            out += f"    return new {q}({ctor_args(d.fields)});\n}}\n\n"
            continue
        # sums: one case per constructor, on the tag
        def per_ctor(kind, head, obj_decl):
            body = head
            body += "    switch (v._tag) {\n" if kind != "equal" else \
                "    if (a._tag != b._tag) {\n        return false;\n    }\n" \
                "    switch (a._tag) {\n"
            for c in d.ctors:
                body += f"    case {c.tag}: {{\n"
                if c.fields:
                    body += obj_decl(c)
                inner = {"write": lambda: f"    writeTag(os, {c.tag}, \"{d.name}\");\n"
                         + field_list_code(c.fields, "x", "write"),
                         "equal": lambda: field_list_code(c.fields, "x", "equal", "y"),
                         "print": lambda: print_body(c.name, c.fields, "x"),
                         "count": lambda: field_list_code(c.fields, "x", "count")}[kind]()
                body += "".join("    " + ln + "\n" for ln in inner.splitlines())
                if kind in ("write", "print"):
                    body += "        return;\n"
                body += "    }\n"
            body += "    }\n"
            return body

        def cast(names):
            return lambda c: "".join(
                f"        [[maybe_unused]] const auto& {n} = static_cast<const {c.qname}&>({src});\n"
                for n, src in names)
        out += f"void write(asdl::outstream& os, const {q}& v)\n{{\n"
        out += per_ctor("write", "", cast([("x", "v")]))
        out += f'    badTag("{q}", v._tag);\n}}\n\n'
        out += f"bool equal(const {q}& a, const {q}& b)\n{{\n"
        out += per_ctor("equal", "", cast([("x", "a"), ("y", "b")]))
        out += f'    badTag("{q}", a._tag);\n}}\n\n'
        out += f"void print(std::ostream& out, const {q}& v)\n{{\n"
        out += per_ctor("print", "", cast([("x", "v")]))
        out += f'    badTag("{q}", v._tag);\n}}\n\n'
        out += f"std::size_t countNodes(const {q}& v)\n{{\n"
        out += per_ctor("count", "", cast([("x", "v")]))
        out += f'    badTag("{q}", v._tag);\n}}\n\n'
        shallow = [c for c in d.ctors if heights[c.qname] == heights[q]]
        out += f"{q}* random_{fn_suffix(d)}(RandomSource& r, int depth)\n{{\n"
        out += "    [[maybe_unused]] const int k = depth - 1;\n"
        out += (f"    static constexpr int shallow[] = {{{', '.join(str(c.tag) for c in shallow)}}};\n"
                f"    const int tag = depth > 0 ? r.below({len(d.ctors)}) + 1\n"
                f"                              : shallow[r.below({len(shallow)})];\n")
        out += "    switch (tag) {\n"
        for c in d.ctors:
            out += f"    case {c.tag}: {{\n"
            out += "".join(f"        {member_cxx(f.type)} {f.name} = {t_random(f.type, 'k')};\n"
                           for f in c.fields)
            out += f"        return new {c.qname}({ctor_args(c.fields)});\n    }}\n"
        out += f'    }}\n    badTag("{q}", tag);\n}}\n\n'
    out += "} // namespace talvo::cfgtest\n"
    return out


# ------------------------------------------------------------------- main

def write_file(path, text):
    # always written, so that the outputs are newer than the schema
    path.write_text(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    schema, outdir = Path(argv[1]), Path(argv[2])
    try:
        modules = parse(schema.read_text())
        heights = node_height(modules)
    except SchemaError as e:
        sys.stderr.write(f"{schema}: {e}\n")
        return 1
    outdir.mkdir(parents=True, exist_ok=True)
    for m in modules:
        write_file(outdir / f"{m.file}.hpp", emit_header(m, modules))
        if any(d.kind != "primitive" for d in m.decls):
            write_file(outdir / f"{m.file}.cpp", emit_source(m, modules))
        if any(d.virtuals for d in m.decls):
            write_file(outdir / f"{m.file}-no-codegen.cpp", emit_no_codegen(m))
    write_file(outdir / "cfg-testing.hpp", emit_testing_header(modules))
    write_file(outdir / "cfg-testing.cpp", emit_testing_source(modules, heights))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
