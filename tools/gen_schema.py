#!/usr/bin/env python3
"""Writes the schema tables of ERN 3.8.2, 4.2 and 4.3 and the TypeScript types of their trees.

Reads DDEX's release-notification.xsd of each version, the allowed-value-set (AVS) schema it
imports, and for 4.3 the older AVS editions, and writes:
  src/schema/ern382_tables.cpp, ern42_tables.cpp, ern43_tables.cpp  (the data behind schema.h)
  bindings/node/types/tree.d.ts, ern382.d.ts, ern42.d.ts, ern43.d.ts (the tree of each version)

Usage: tools/gen_schema.py [--schemas DIR] [--out DIR]
DIR defaults: ../shared/schemas beside the project, and the project itself. The output depends
on the schema files only (no dates, no paths), so a rerun on the same files writes the same
bytes. The build never runs this script; rerun it by hand and commit the output when a schema
or an AVS edition changes.

The generator stops with a message on any construct the tables cannot represent (xs:any,
derivation, facets other than pattern and enumeration, a bounded maxOccurs, a repeated choice,
an element name declared twice in one type with different types, key collisions in the tree).
"""

import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

import gen_schema_patterns

XS = "{http://www.w3.org/2001/XMLSchema}"
XS_URI = "http://www.w3.org/2001/XMLSchema"

# Built-in types the schemas use, as the Builtin enumerators of schema.h, and the JS value
# kind of a text of that type in the tree.
BUILTINS = {
    "string": ("String", "String"),
    "boolean": ("Boolean", "Boolean"),
    "integer": ("Integer", "Number"),
    "decimal": ("Decimal", "Number"),
    "dateTime": ("DateTime", "String"),
    "duration": ("Duration", "String"),
    "gYear": ("GYear", "String"),
    "ID": ("Id", "String"),
    "IDREF": ("IdRef", "String"),
    "anySimpleType": ("AnySimpleType", "String"),  # an attribute declared without a type
}
TS_KIND = {"String": "string", "Boolean": "boolean", "Number": "number"}
UNBOUNDED = 255

# Each version: its folder under ern/, the AVS file there, the editions of the AVS (oldest
# first; the file in ern/ is the newest), and the names used in the output.
VERSIONS = [
    {
        "key": "382", "dir": "ern/382", "avs": "avs_20161006.xsd", "cpp": "V3_8_2",
        "ns_name": "Ern382", "editions": [("avs_20161006", "ern/382/avs_20161006.xsd")],
    },
    {
        "key": "42", "dir": "ern/42", "avs": "avs20200518.xsd", "cpp": "V4_2",
        "ns_name": "Ern42", "editions": [("avs20200518", "ern/42/avs20200518.xsd")],
    },
    {
        "key": "43", "dir": "ern/43", "avs": "allowed-value-sets.xsd", "cpp": "V4_3",
        "ns_name": "Ern43",
        "editions": [
            ("3", "editions/allowed-value-sets-avs3/allowed-value-sets.xsd"),
            ("6", "editions/allowed-value-sets-avs6/allowed-value-sets.xsd"),
            ("9", "ern/43/allowed-value-sets.xsd"),
        ],
    },
]


def fail(message):
    sys.exit("gen_schema: " + message)


def local(tag):
    return tag[len(XS):] if tag.startswith(XS) else tag


def namespaces_of(path):
    """The prefix -> URI map declared on the schema element (ElementTree drops it)."""
    with open(path, encoding="utf-8") as f:
        head = f.read(4096)
    start = head.find("<xs:schema")
    return dict(re.findall(r'xmlns:(\w+)="([^"]+)"', head[start:head.find(">", start)]))


def children(node):
    return [c for c in node if c.tag != XS + "annotation"]


def occurs(node):
    lo = node.get("minOccurs", "1")
    hi = node.get("maxOccurs", "1")
    if lo not in ("0", "1"):
        fail(f"minOccurs={lo} is not supported")
    if hi not in ("1", "unbounded"):
        fail(f"maxOccurs={hi} is not supported")
    return int(lo), hi == "unbounded"


# ---------------------------------------------------------------------------------------------
# The model the output is written from


class Simple:
    def __init__(self, name, builtin=None, base=None, pattern=None, values=None):
        self.name = name          # "xs:string", "ddex_IsoDate", "avs:ReleaseType", "Parent/Child"
        self.builtin = builtin    # Builtin enumerator of the root of the restriction chain
        self.base = base          # Simple this one restricts, None for a built-in
        self.pattern = pattern    # pattern source text, or None
        self.values = values      # {value: edition mask} of an enumeration, or None
        self.type_mask = 0        # AVS: the editions that define the type
        self.index = None


class Attribute:
    def __init__(self, name, simple, required):
        self.name, self.simple, self.required = name, simple, required


class Decl:
    """One element name in one complex type (the model's element particles point at it)."""

    def __init__(self, name, parent, position):
        self.name, self.parent, self.position = name, parent, position
        self.type = None          # Complex or Simple
        self.optional = True
        self.repeatable = False
        self.pair_anchor = None   # Decl opening the repeated sequence this one belongs to
        self.index = None


class Particle:
    def __init__(self, kind, min_occurs, repeatable, decl=None, items=()):
        self.kind, self.min_occurs, self.repeatable = kind, min_occurs, repeatable
        self.decl, self.items = decl, list(items)
        self.index = None


class Complex:
    def __init__(self, name):
        self.name = name
        self.content = "Empty"    # Empty, Elements or Text
        self.text = None          # Simple of the text when content is Text
        self.attributes = []
        self.decls = []           # in schema order
        self.particle = None
        self.states = []          # [(accepting, [(decl, target state number)])]
        self.index = None


class Schema:
    def __init__(self, spec, root_dir):
        self.spec = spec
        self.root_dir = root_dir
        path = os.path.join(root_dir, spec["dir"], "release-notification.xsd")
        self.doc = ET.parse(path).getroot()
        self.prefixes = namespaces_of(path)
        self.target = self.doc.get("targetNamespace")
        self.avs_uri = None
        for imp in self.doc.iter(XS + "import"):
            self.avs_uri = imp.get("namespace")
        if self.doc.find(f".//{XS}any") is not None or self.doc.find(f".//{XS}anyAttribute") is not None:
            fail("xs:any is not supported")
        for tag in ("complexContent", "group", "attributeGroup", "include", "redefine", "all"):
            if self.doc.find(f".//{XS}{tag}") is not None:
                fail(f"xs:{tag} is not supported")

        self.named_complex = {c.get("name"): c for c in self.doc.findall(XS + "complexType")}
        self.named_simple = {s.get("name"): s for s in self.doc.findall(XS + "simpleType")}
        self.simples = {}         # name -> Simple
        self.complexes = {}       # name -> Complex
        self.complex_order = []
        self.simple_order = []
        self.choices = 0
        self.repeated_sequences = 0
        self.element_particles = 0
        self.read_avs()
        self.roots = []
        for el in self.doc.findall(XS + "element"):
            ct = el.find(XS + "complexType")
            if ct is None:
                fail(f"root {el.get('name')} without an inline complex type")
            name = el.get("name")
            if name in self.named_complex:
                fail(f"root {name} shares its name with a named type")
            self.roots.append((name, self.complex_of(name, ct)))
        # Named types no root reaches are kept too: the tables describe the whole schema.
        for name in sorted(self.named_complex):
            self.complex_named(name)

    # -- simple types ----------------------------------------------------------------------

    def read_avs(self):
        """Value sets of the AVS types, with the editions that define each type and value."""
        self.avs = {}
        self.editions = [e[0] for e in self.spec["editions"]]
        for bit, (_, rel) in enumerate(self.spec["editions"]):
            path = os.path.join(self.root_dir, rel)
            doc = ET.parse(path).getroot()
            if doc.get("targetNamespace") != self.avs_uri:
                fail(f"{rel}: namespace {doc.get('targetNamespace')} is not {self.avs_uri}")
            for st in doc.findall(XS + "simpleType"):
                restriction = st.find(XS + "restriction")
                if restriction is None or restriction.get("base") != "xs:string":
                    fail(f"{rel}: {st.get('name')} is not a restriction of xs:string")
                entry = self.avs.setdefault(st.get("name"), [0, {}, 0])
                entry[0] |= 1 << bit
                if children(restriction):
                    entry[2] |= 1 << bit  # enumerated in this edition; else any string
                for facet in children(restriction):
                    if local(facet.tag) != "enumeration":
                        fail(f"{rel}: facet {local(facet.tag)} in {st.get('name')}")
                    value = facet.get("value")
                    entry[1][value] = entry[1].get(value, 0) | (1 << bit)

    def resolve(self, qname):
        prefix, _, name = qname.rpartition(":")
        uri = self.prefixes.get(prefix)
        if uri == XS_URI:
            if name not in BUILTINS:
                fail(f"built-in type xs:{name} is not supported")
            return self.builtin(name)
        if uri == self.avs_uri:
            return self.avs_simple(name)
        if uri == self.target:
            if name in self.named_simple:
                return self.simple_named(name)
            if name in self.named_complex:
                return self.complex_named(name)
        fail(f"unknown type {qname}")

    def add_simple(self, simple):
        if simple.name in self.simples:
            fail(f"simple type {simple.name} defined twice")
        self.simples[simple.name] = simple
        self.simple_order.append(simple)
        return simple

    def builtin(self, name):
        key = "xs:" + name
        if key not in self.simples:
            self.add_simple(Simple(key, builtin=BUILTINS[name][0]))
        return self.simples[key]

    def avs_simple(self, name):
        key = "avs:" + name
        if key not in self.simples:
            if name not in self.avs:
                fail(f"AVS type {name} is in no edition")
            mask, values, enumerated = self.avs[name]
            if enumerated not in (0, mask):
                fail(f"AVS type {name} is enumerated in some editions only")
            # A type without enumerations (3.8.2 PriceType, PriceRangeType, SheetMusicType, SheetMusicCodecType) allows any string.
            simple = Simple(key, builtin="String", base=self.builtin("string"),
                            values=values if enumerated else None)
            simple.type_mask = mask
            self.add_simple(simple)
        return self.simples[key]

    def simple_named(self, name):
        if name not in self.simples:
            self.simple_from(name, self.named_simple[name])
        return self.simples[name]

    def simple_from(self, name, node):
        restriction = node.find(XS + "restriction")
        if restriction is None or len(children(node)) != 1:
            fail(f"simple type {name}: only restrictions are supported")
        base = self.resolve(restriction.get("base"))
        if not isinstance(base, Simple):
            fail(f"simple type {name} restricts a complex type")
        simple = Simple(name, builtin=base.builtin, base=base)
        for facet in children(restriction):
            kind = local(facet.tag)
            if kind == "pattern":
                if simple.pattern is not None:
                    fail(f"simple type {name}: two patterns in one restriction")
                simple.pattern = facet.get("value")
            elif kind == "enumeration":
                simple.values = simple.values or {}
                simple.values[facet.get("value")] = (1 << len(self.editions)) - 1
                simple.type_mask = (1 << len(self.editions)) - 1
            else:
                fail(f"simple type {name}: facet {kind} is not supported")
        return self.add_simple(simple)

    def type_of(self, node, context):
        """The type an element or attribute node names or declares inline."""
        if node.get("type"):
            if len([c for c in children(node)]) != 0:
                fail(f"{context}: both a type and an inline type")
            return self.resolve(node.get("type"))
        inline = node.find(XS + "simpleType")
        if inline is not None:
            return self.simple_from(context, inline)
        if node.find(XS + "complexType") is not None:
            fail(f"{context}: inline complex type below the root")
        if local(node.tag) == "attribute":
            return self.builtin("anySimpleType")
        fail(f"{context}: no type")

    # -- complex types ---------------------------------------------------------------------

    def complex_named(self, name):
        if name not in self.complexes:
            self.complex_of(name, self.named_complex[name])
        return self.complexes[name]

    def complex_of(self, name, node):
        if node.get("mixed") == "true":
            fail(f"{name}: mixed content")
        ct = Complex(name)
        self.complexes[name] = ct
        self.complex_order.append(ct)
        parts = children(node)
        attrs_from = node
        if parts and local(parts[0].tag) == "simpleContent":
            extension = parts[0].find(XS + "extension")
            if extension is None or len(parts) != 1:
                fail(f"{name}: simple content must be one extension")
            text = self.resolve(extension.get("base"))
            if not isinstance(text, Simple):
                fail(f"{name}: simple content of a complex type")
            ct.content, ct.text = "Text", text
            attrs_from = extension
        elif parts and local(parts[0].tag) in ("sequence", "choice"):
            ct.content = "Elements"
            ct.particle = self.particle_of(ct, parts[0], optional=False, repeatable=False,
                                           anchor=None)
        for a in children(attrs_from):
            if local(a.tag) in ("sequence", "choice", "simpleContent"):
                continue
            if local(a.tag) != "attribute":
                fail(f"{name}: {local(a.tag)} is not supported")
            for key in ("ref", "default", "fixed"):
                if a.get(key) is not None:
                    fail(f"{name}/@{a.get('name')}: {key} is not supported")
            use = a.get("use", "optional")
            if use not in ("optional", "required"):
                fail(f"{name}/@{a.get('name')}: use={use}")
            simple = self.type_of(a, f"{name}@{a.get('name')}")
            ct.attributes.append(Attribute(a.get("name"), simple, use == "required"))
        names = [a.name for a in ct.attributes]
        if len(set(names)) != len(names):
            fail(f"{name}: an attribute declared twice")
        if ct.content == "Elements":
            ct.states = automaton(ct.particle)
        return ct

    def particle_of(self, ct, node, optional, repeatable, anchor):
        kind = local(node.tag)
        min_occurs, rep = occurs(node)
        if kind == "element":
            self.element_particles += 1
            name = node.get("name")
            if node.get("ref") or name is None:
                fail(f"{ct.name}: element references are not supported")
            decl = next((d for d in ct.decls if d.name == name), None)
            elem_type = self.type_of(node, f"{ct.name}/{name}")
            if decl is None:
                decl = Decl(name, ct, len(ct.decls))
                decl.type = elem_type
                decl.optional = optional or min_occurs == 0
                ct.decls.append(decl)
            else:
                # The same name twice in one model (a choice's branches): one key in the tree.
                if decl.type is not elem_type:
                    fail(f"{ct.name}/{name}: declared with two types")
                decl.optional = decl.optional and (optional or min_occurs == 0)
            decl.repeatable = decl.repeatable or repeatable or rep
            if anchor is not None:
                decl.pair_anchor = anchor if anchor is not True else decl
            return Particle("Element", min_occurs, rep, decl=decl)
        if kind not in ("sequence", "choice"):
            fail(f"{ct.name}: {kind} is not supported")
        items = children(node)
        if kind == "choice":
            self.choices += 1
            if rep:
                fail(f"{ct.name}: a repeated choice is not supported")
        group_anchor = anchor
        if kind == "sequence" and rep:
            # A repeated sequence becomes pairs in the tree: its first element anchors the rest.
            self.repeated_sequences += 1
            if anchor is not None or not items or local(items[0].tag) != "element":
                fail(f"{ct.name}: a repeated sequence must open with an element")
            if any(local(i.tag) != "element" for i in items) or occurs(items[0])[0] != 1:
                fail(f"{ct.name}: a repeated sequence must hold elements only, the first required")
            group_anchor = True
        inner_optional = optional or min_occurs == 0 or (kind == "choice" and len(items) > 1)
        particle = Particle(kind.capitalize(), min_occurs, rep)
        for i, item in enumerate(items):
            child = self.particle_of(ct, item, inner_optional, repeatable or rep, group_anchor)
            if group_anchor is True and i == 0:
                group_anchor = child.decl
            particle.items.append(child)
        return particle


# ---------------------------------------------------------------------------------------------
# Content models as deterministic automata (Glushkov positions, then subsets)


def automaton(root):
    """States of the content model: [(accepting, [(decl, target)])], state 0 the start.

    Transitions of a state come in schema order of their elements; the labels are Decls, so a
    validator that found the Decl by (parent type, name) looks it up in the state's short list.
    """
    positions = []
    follow = {}

    def walk(p):
        """Returns (nullable, first, last) of particle p and fills `follow`."""
        if p.kind == "Element":
            pos = len(positions)
            positions.append(p.decl)
            follow[pos] = set()
            nullable, first, last = False, {pos}, {pos}
        elif p.kind == "Sequence":
            nullable, first, last = True, set(), set()
            for item in p.items:
                n, f, l = walk(item)
                for q in last:
                    follow[q] |= f
                if nullable:
                    first |= f
                last = (last | l) if n else set(l)
                nullable = nullable and n
        else:
            nullable, first, last = False, set(), set()
            for item in p.items:
                n, f, l = walk(item)
                nullable, first, last = nullable or n, first | f, last | l
        if p.repeatable:
            for q in last:
                follow[q] |= first
        if p.min_occurs == 0:
            nullable = True
        return nullable, first, last

    nullable, first, last = walk(root)
    start = ("start",)
    numbers = {start: 0}
    order = [start]
    states = []
    while len(states) < len(order):
        current = order[len(states)]
        if current == start:
            candidates, accepting = first, nullable
        else:
            candidates = set().union(*(follow[p] for p in current))
            accepting = bool(set(current) & last)
        by_decl = {}
        for q in sorted(candidates):
            by_decl.setdefault(positions[q], set()).add(q)
        transitions = []
        for decl, targets in sorted(by_decl.items(), key=lambda kv: kv[0].position):
            key = tuple(sorted(targets))
            if key not in numbers:
                numbers[key] = len(order)
                order.append(key)
            transitions.append((decl, numbers[key]))
        states.append((accepting, transitions))
    return states


# ---------------------------------------------------------------------------------------------
# C++ output


class Pool:
    """One char array of every name and value, each stored once."""

    def __init__(self):
        self.offsets = {}
        self.parts = []
        self.size = 0

    def ref(self, text):
        data = text.encode("utf-8")
        if text not in self.offsets:
            self.offsets[text] = self.size
            self.parts.append(data)
            self.size += len(data)
        if len(data) > 0xFFFF:
            fail("a string longer than 65535 bytes")
        return f"{{{self.offsets[text]}, {len(data)}}}"

    def literal(self):
        data = b"".join(self.parts)
        lines, line = [], ""
        for byte in data:
            ch = chr(byte)
            if ch == "\\" or ch == '"':
                piece = "\\" + ch
            elif 0x20 <= byte < 0x7F and ch != "?":
                piece = ch
            else:
                piece = f"\\{byte:03o}"
            line += piece
            if len(line) >= 92:
                lines.append(f'    "{line}"')
                line = ""
        if line or not lines:
            lines.append(f'    "{line}"')
        return "\n".join(lines)


# The arrays behind Tables' spans, in the order of its members: (rows key, C++ type, name).
TABLE_ARRAYS = [
    ("editions", "NameRef", "kEditions"),
    ("simple", "SimpleType", "kSimpleTypes"),
    ("patterns", "NameRef", "kPatterns"),
    ("value_sets", "ValueSet", "kValueSets"),
    ("values", "Value", "kValues"),
    ("complex", "ComplexType", "kComplexTypes"),
    ("attrs", "AttributeDecl", "kAttributes"),
    ("decls", "ElementDecl", "kElements"),
    ("slots", "std::uint16_t", "kElementSlots"),
    ("particles", "Particle", "kParticles"),
    ("states", "State", "kStates"),
    ("transitions", "Transition", "kTransitions"),
    ("roots", "Root", "kRoots"),
    ("pattern_automata", "PatternAutomaton", "kPatternAutomata"),
    ("pattern_states", "PatternState", "kPatternStates"),
    ("pattern_edges", "PatternEdge", "kPatternEdges"),
]


def number(value, limit, what):
    if value >= limit:
        fail(f"too many {what} for the table's index width")
    return str(value)


def write_cpp(schema):
    spec = schema.spec
    pool = Pool()
    NONE = "kNone"
    complexes = schema.complex_order
    simples = schema.simple_order
    for i, c in enumerate(complexes):
        c.index = i
    for i, s in enumerate(simples):
        s.index = i

    patterns = []
    pattern_index = {}
    value_sets = []
    values = []
    for s in simples:
        if s.pattern is not None and s.pattern not in pattern_index:
            pattern_index[s.pattern] = len(patterns)
            patterns.append(s.pattern)
        if s.values is not None:
            first = len(values)
            for v in sorted(s.values, key=lambda v: v.encode("utf-8")):
                values.append((v, s.values[v]))
            value_sets.append((s, first, len(s.values)))
    set_of = {s.name: i for i, (s, _, _) in enumerate(value_sets)}

    decls, attrs, particles, states, transitions = [], [], [], [], []
    ct_rows = []
    for c in complexes:
        first_decl = len(decls)
        for d in c.decls:
            d.index = len(decls)
            decls.append(d)
        first_attr = len(attrs)
        attrs.extend(c.attributes)
        first_state = len(states)
        for accepting, trans in (c.states or [(True, [])]):
            states.append((len(transitions), len(trans), accepting))
            transitions.extend((d, first_state + t) for d, t in trans)
        c.first_state = first_state
        c.state_count = len(states) - first_state
        ct_rows.append((c, first_decl, first_attr))

    def lay_out(p):
        """Particles breadth first, so that each group's items are contiguous."""
        p.index = len(particles)
        particles.append(p)
        queue = [p]
        while queue:
            group = queue.pop(0)
            group.first = len(particles)
            for item in group.items:
                item.index = len(particles)
                particles.append(item)
                if item.kind != "Element":
                    queue.append(item)
    for c in complexes:
        if c.particle is not None:
            lay_out(c.particle)

    def idx(value, limit=0xFFFF):
        return number(value, limit, "entries")

    def shape(d):
        if isinstance(d.type, Simple):
            return "Shape::Leaf"
        return "Shape::TextWithAttributes" if d.type.content == "Text" else "Shape::Object"

    out = []
    w = out.append
    w("// Generated by tools/gen_schema.py from DDEX's release-notification.xsd and AVS schemas;")
    w("// do not edit. The layout is described in schema.h.")
    w("")
    w('#include "schema/schema.h"')
    w("")
    w("namespace cadenza::schema {")
    w("namespace {")
    w("")
    w("constexpr std::uint16_t kNone = kNoIndex;")
    w("")
    # Every string first, so that the pool is complete before it is written.
    rows = {}
    rows["editions"] = [f"    {pool.ref(e)}," for e in schema.editions]
    rows["simple"] = []
    for s in simples:
        base = idx(s.base.index) if s.base is not None else NONE
        pat = idx(pattern_index[s.pattern]) if s.pattern is not None else NONE
        vs = idx(set_of[s.name]) if s.name in set_of else NONE
        kind = BUILTINS_KIND[s.builtin]
        rows["simple"].append(
            f"    {{{pool.ref(s.name)}, Builtin::{s.builtin}, ValueKind::{kind}, {base}, {pat}, {vs}}},")
    rows["patterns"] = [f"    {pool.ref(p)}," for p in patterns]
    rows["pattern_automata"], rows["pattern_states"], rows["pattern_edges"] = [], [], []
    for p in patterns:
        try:
            compiled = gen_schema_patterns.compile_pattern(p)
        except gen_schema_patterns.PatternError as e:
            fail(f"pattern {p!r}: {e}")
        probe = gen_schema_patterns.cross_check(p, compiled)
        if probe is not None:
            fail(f"pattern {p!r}: the automaton and Python's re disagree on {probe!r}")
        first_state = len(rows["pattern_states"])
        rows["pattern_automata"].append(f"    {{{idx(first_state)}, {len(compiled)}}},")
        for accepting, edges in compiled:
            rows["pattern_states"].append(
                f"    {{{len(rows['pattern_edges'])}, {len(edges)}, {str(accepting).lower()}}},")
            rows["pattern_edges"].extend(f"    {{0x{lo:X}, 0x{hi:X}, {idx(first_state + t)}}},"
                                         for lo, hi, t in edges)
    rows["value_sets"] = [f"    {{{idx(s.index)}, {first}, {count}, {s.type_mask}}},"
                          for s, first, count in value_sets]
    rows["values"] = [f"    {{{pool.ref(v)}, {mask}}}," for v, mask in values]
    rows["complex"] = []
    for c, first_decl, first_attr in ct_rows:
        text = idx(c.text.index) if c.text is not None else NONE
        part = idx(c.particle.index) if c.particle is not None else NONE
        rows["complex"].append(
            f"    {{{pool.ref(c.name)}, Content::{c.content}, {text}, {idx(first_attr)}, "
            f"{len(c.attributes)}, {idx(first_decl)}, {len(c.decls)}, {idx(c.first_state)}, "
            f"{c.state_count}, {part}}},")
    rows["attrs"] = [f"    {{{pool.ref(a.name)}, {pool.ref('@' + a.name)}, {idx(a.simple.index)}, "
                     f"{str(a.required).lower()}}}," for a in attrs]
    rows["decls"] = []
    for d in decls:
        anchor = idx(d.pair_anchor.index) if d.pair_anchor is not None else NONE
        rows["decls"].append(
            f"    {{{pool.ref(d.name)}, {idx(d.parent.index)}, {idx(d.type.index)}, {shape(d)}, "
            f"{str(d.optional).lower()}, {str(d.repeatable).lower()}, {d.position}, {anchor}}},")
    slots = element_slots(decls)
    rows["particles"] = []
    for p in particles:
        if p.kind == "Element":
            first, count = p.decl.index, 0
        else:
            first, count = p.first, len(p.items)
        rows["particles"].append(
            f"    {{ParticleKind::{p.kind}, {p.min_occurs}, {str(p.repeatable).lower()}, "
            f"{idx(first)}, {count}}},")
    rows["states"] = [f"    {{{first}, {count}, {str(acc).lower()}}}," for first, count, acc in states]
    rows["transitions"] = [f"    {{{idx(d.index)}, {idx(t)}}}," for d, t in transitions]
    rows["roots"] = [f"    {{{pool.ref(name)}, {idx(c.index)}}}," for name, c in schema.roots]
    namespace_ref = pool.ref(schema.target)

    w("constexpr char kPool[] =")
    w(pool.literal() + ";")
    w("")

    def array(ctype, name, items):
        if not items:
            w(f"constexpr {ctype} {name}[1] = {{}};")
            w("")
            return f"std::span<const {ctype}>({name}, 0)"
        w(f"constexpr {ctype} {name}[] = {{")
        out.extend(items)
        w("};")
        w("")
        return name

    # The slots as numbers packed into lines of up to 100 columns.
    rows["slots"], line = [], "   "
    for i in slots:
        piece = f" {'kNone' if i is None else i},"
        if len(line) + len(piece) > 100:
            rows["slots"].append(line)
            line = "   "
        line += piece
    rows["slots"].append(line)
    spans = [array(ctype, name, rows[key]) for key, ctype, name in TABLE_ARRAYS]
    w("}  // namespace")
    w("")
    w(f"extern const Tables k{spec['ns_name']}Tables = {{")
    w(f"    ErnVersion::{spec['cpp']},")
    w(f"    {namespace_ref},")
    w(f"    std::string_view(kPool, sizeof kPool - 1),")
    for span in spans:
        w(f"    {span},")
    w("};")
    w("")
    w("}  // namespace cadenza::schema")
    if len(states) > 0xFFFF or len(decls) > 0xFFFF:
        fail("table too large for 16-bit indices")
    return "\n".join(out) + "\n"


BUILTINS_KIND = {v[0]: v[1] for v in BUILTINS.values()}


def element_hash(parent, name):
    """As element_hash in schema.cpp: the first and last (up to) 8 bytes of the name as
    little-endian numbers, its length and the parent type's index, mixed."""
    data = name.encode("utf-8")
    n = min(len(data), 8)
    head = int.from_bytes(data[:n], "little")
    tail = int.from_bytes(data[len(data) - n:], "little")
    mask = (1 << 64) - 1
    h = ((head * 0x9E3779B97F4A7C15) & mask) ^ ((tail * 0xC2B2AE3D27D4EB4F) & mask) ^ \
        ((len(data) << 32) | parent)
    h ^= h >> 29
    h = (h * 0xBF58476D1CE4E5B9) & mask
    return (h ^ (h >> 32)) & 0xFFFFFFFF


def element_slots(decls):
    """Open addressing by (parent, name), linear probing, a power of two at least twice the count."""
    size = 1
    while size < 2 * len(decls):
        size *= 2
    slots = [None] * size
    for d in decls:
        i = element_hash(d.parent.index, d.name) & (size - 1)
        while slots[i] is not None:
            i = (i + 1) & (size - 1)
        slots[i] = d.index
    return slots


# ---------------------------------------------------------------------------------------------
# TypeScript output

TS_RESERVED = {"string", "number", "boolean", "any", "unknown", "never", "object", "symbol",
               "bigint", "undefined", "void", "null", "Array", "Object", "String", "Number",
               "Boolean", "Date", "Function", "Promise", "Record", "OtherNode", "OtherElement",
               "Message", "Unschematized"}

TREE_HEADER = """\
// Generated by tools/gen_schema.py; do not edit.
//
// The whole message as a tree, shaped by DDEX's XML schema of its version:
// - An element is an object. Its attributes are keys "@" + attribute name ("@Namespace"); its
//   child elements are keys under their schema names, in schema order, attributes first.
//   Neither kind can collide with the other (XML names never start with "@" or "#"); the
//   generator checks it.
// - A child the schema lets repeat is always an array, even of one; a child that cannot
//   repeat is never an array; an optional child is absent when missing.
// - An element whose content is text is its text. With attributes too, it is an object whose
//   "#text" key holds the text.
// - Texts are as written after entity expansion. xs:boolean is a boolean and xs:integer and
//   xs:decimal are numbers when the text is a valid value of the type; otherwise, and for
//   every other type (dates, durations, coded values), the text is a string. Coded values are
//   open strings: allowed-value sets change from one edition to the next.
// - The one repeated sequence (DisplayCredits: DisplayCreditParty then an optional
//   NameUsedInDisplayCredit, repeated) is two arrays aligned by index: the name at index i
//   belongs to the party at index i, null where that pair has none.
// - What the schema does not describe is kept under "#other" of the element it occurs in:
//   elements of other namespaces or unknown names (and a second occurrence of an element that
//   cannot repeat), comments and processing instructions (when asked for), each with "#index",
//   its position among the parent's child nodes in the tree counted from 0 (elements, and the
//   comments and processing instructions kept; texts are not counted), and text in
//   element-only content, as a string. Attributes the schema does not declare (other
//   namespaces, namespace declarations, xsi:schemaLocation) are kept under "#attributes" by
//   their qualified names as written. An element whose content is text becomes an object with
//   "#text" when it holds such things.
// The types describe a schema-valid message: in an invalid one a required key may be absent
// and a boolean or number may be its text.
"""

TREE_COMMON = TREE_HEADER + """
/** An element outside the schema, kept whole. */
export interface OtherElement {
  /** The name as written, prefix included. */
  "#name": string;
  /** The namespace URI, when the element is in a namespace. */
  "#ns"?: string;
  /** Position among the parent's child nodes; set on the nodes of a schema element's "#other". */
  "#index"?: number;
  "#attributes"?: { [qualifiedName: string]: string };
  /** Texts and nodes in document order. */
  "#children"?: Array<string | OtherNode>;
}

export interface OtherComment {
  "#comment": string;
  "#index"?: number;
}

export interface OtherProcessingInstruction {
  "#pi": string;
  "#data": string;
  "#index"?: number;
}

export type OtherNode = OtherElement | OtherComment | OtherProcessingInstruction;

/** The slots every element object has for what the schema does not describe. */
export interface Unschematized {
  "#other"?: Array<string | OtherNode>;
  "#attributes"?: { [qualifiedName: string]: string };
}
"""


def ts_kind(simple):
    return TS_KIND[BUILTINS_KIND[simple.builtin]]


def write_ts(schema):
    spec = schema.spec
    out = [TREE_HEADER.replace("The whole message", f"ERN {spec_label(spec)}: the whole message"),
           'import type { Unschematized } from "./tree";', ""]
    w = out.append
    for c in sorted(schema.complex_order, key=lambda c: c.name):
        if c.name in TS_RESERVED or not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", c.name):
            fail(f"type name {c.name} cannot name a TypeScript interface")
        keys = set()
        w(f"export interface {c.name} extends Unschematized {{")
        for a in c.attributes:
            key = "@" + a.name
            keys.add(key)
            w(f'  "{key}"{"" if a.required else "?"}: {ts_kind(a.simple)};')
        if c.content == "Text":
            keys.add("#text")
            w(f'  "#text": {ts_kind(c.text)};')
        for d in c.decls:
            if d.name in keys or d.name.startswith(("@", "#")):
                fail(f"{c.name}: key {d.name} collides")
            keys.add(d.name)
            value = d.type.name if isinstance(d.type, Complex) else ts_kind(d.type)
            if d.pair_anchor is not None and d.pair_anchor is not d:
                value = f"({value} | null)[]"
            elif d.repeatable:
                value = f"{value}[]"
            w(f'  {d.name}{"?" if d.optional else ""}: {value};')
        w("}")
        w("")
    roots = " | ".join(name for name, _ in schema.roots)
    w(f"/** The message root: one of the schema's global elements. */")
    w(f"export type Message = {roots};")
    return "\n".join(out) + "\n"


def write_index_ts():
    lines = ["// Generated by tools/gen_schema.py; do not edit. The trees of the three versions;",
             "// tree.d.ts and each version's file say how a message becomes a tree.", "",
             'export * from "./tree";']
    for spec in VERSIONS:
        lines.append(f'import type * as {spec["ns_name"]} from "./ern{spec["key"]}";')
    lines.append(f'export type {{ {", ".join(spec["ns_name"] for spec in VERSIONS)} }};')
    union = " | ".join(f'{spec["ns_name"]}.Message' for spec in VERSIONS)
    lines += ["", "/** The root of a message of any of the three versions. */",
              f"export type RawMessage = {union};", ""]
    return "\n".join(lines)


def spec_label(spec):
    return {"382": "3.8.2", "42": "4.2", "43": "4.3"}[spec["key"]]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    project = os.path.dirname(here)
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--schemas", default=os.path.join(project, "..", "shared", "schemas"))
    parser.add_argument("--out", default=project)
    args = parser.parse_args()
    if not os.path.isdir(args.schemas):
        fail(f"no schemas at {args.schemas}")
    files = {}
    for spec in VERSIONS:
        schema = Schema(spec, args.schemas)
        files[f"src/schema/ern{spec['key']}_tables.cpp"] = write_cpp(schema)
        files[f"bindings/node/types/ern{spec['key']}.d.ts"] = write_ts(schema)
    files["bindings/node/types/tree.d.ts"] = TREE_COMMON
    files["bindings/node/types/index.d.ts"] = write_index_ts()
    for rel, text in sorted(files.items()):
        path = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
