"""XSD regular expressions compiled to deterministic automata over code points (for gen_schema.py).

An XSD pattern matches the whole value (it is anchored at both ends). The subset understood is
what DDEX's schemas use and a little more: literals, `.`, character classes with ranges and
negation, the escapes \\d \\D \\s \\S and the single-character escapes, groups, `|`, and the
quantifiers ? * + {n} {n,} {n,m}. Anything else (\\p{..}, \\w, \\i, \\c, class subtraction) stops
the generator, so that no pattern is silently compiled wrong.

\\d is Unicode's decimal digits (general category Nd), fixed below as of Unicode 14.0 so that the
output does not depend on the Python that runs the generator.
"""

import re

MAX_CODE_POINT = 0x10FFFF

# General category Nd, Unicode 14.0: (first, last) code points.
DECIMAL_DIGITS = [
    (0x30, 0x39), (0x660, 0x669), (0x6F0, 0x6F9), (0x7C0, 0x7C9), (0x966, 0x96F), (0x9E6, 0x9EF),
    (0xA66, 0xA6F), (0xAE6, 0xAEF), (0xB66, 0xB6F), (0xBE6, 0xBEF), (0xC66, 0xC6F), (0xCE6, 0xCEF),
    (0xD66, 0xD6F), (0xDE6, 0xDEF), (0xE50, 0xE59), (0xED0, 0xED9), (0xF20, 0xF29),
    (0x1040, 0x1049), (0x1090, 0x1099), (0x17E0, 0x17E9), (0x1810, 0x1819), (0x1946, 0x194F),
    (0x19D0, 0x19D9), (0x1A80, 0x1A89), (0x1A90, 0x1A99), (0x1B50, 0x1B59), (0x1BB0, 0x1BB9),
    (0x1C40, 0x1C49), (0x1C50, 0x1C59), (0xA620, 0xA629), (0xA8D0, 0xA8D9), (0xA900, 0xA909),
    (0xA9D0, 0xA9D9), (0xA9F0, 0xA9F9), (0xAA50, 0xAA59), (0xABF0, 0xABF9), (0xFF10, 0xFF19),
    (0x104A0, 0x104A9), (0x10D30, 0x10D39), (0x11066, 0x1106F), (0x110F0, 0x110F9),
    (0x11136, 0x1113F), (0x111D0, 0x111D9), (0x112F0, 0x112F9), (0x11450, 0x11459),
    (0x114D0, 0x114D9), (0x11650, 0x11659), (0x116C0, 0x116C9), (0x11730, 0x11739),
    (0x118E0, 0x118E9), (0x11950, 0x11959), (0x11C50, 0x11C59), (0x11D50, 0x11D59),
    (0x11DA0, 0x11DA9), (0x16A60, 0x16A69), (0x16AC0, 0x16AC9), (0x16B50, 0x16B59),
    (0x1D7CE, 0x1D7FF), (0x1E140, 0x1E149), (0x1E2F0, 0x1E2F9), (0x1E950, 0x1E959),
    (0x1FBF0, 0x1FBF9),
]
SPACES = [(0x9, 0xA), (0xD, 0xD), (0x20, 0x20)]
NOT_LINE_END = [(0, 0x9), (0xB, 0xC), (0xE, MAX_CODE_POINT)]
SINGLE_ESCAPES = {"n": 0xA, "r": 0xD, "t": 0x9}
ESCAPABLE = set("\\|.-^?*+{}()[]")


class PatternError(Exception):
    pass


def normalize(ranges):
    """Sorted, merged, non-overlapping ranges."""
    out = []
    for lo, hi in sorted(ranges):
        if out and lo <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], hi))
        else:
            out.append((lo, hi))
    return out


def complement(ranges):
    out, next_lo = [], 0
    for lo, hi in normalize(ranges):
        if lo > next_lo:
            out.append((next_lo, lo - 1))
        next_lo = hi + 1
    if next_lo <= MAX_CODE_POINT:
        out.append((next_lo, MAX_CODE_POINT))
    return out


class Parser:
    """Pattern source -> tree: ("chars", ranges) | ("seq", [..]) | ("alt", [..]) | ("rep", n, lo, hi)."""

    def __init__(self, source):
        self.s, self.i = source, 0

    def parse(self):
        node = self.alternation()
        if self.i != len(self.s):
            raise PatternError(f"unexpected {self.s[self.i]!r} at {self.i}")
        return node

    def peek(self):
        return self.s[self.i] if self.i < len(self.s) else None

    def take(self):
        ch = self.peek()
        if ch is None:
            raise PatternError("unexpected end")
        self.i += 1
        return ch

    def alternation(self):
        branches = [self.branch()]
        while self.peek() == "|":
            self.i += 1
            branches.append(self.branch())
        return branches[0] if len(branches) == 1 else ("alt", branches)

    def branch(self):
        pieces = []
        while self.peek() not in (None, "|", ")"):
            pieces.append(self.piece())
        return ("seq", pieces)

    def piece(self):
        atom = self.atom()
        ch = self.peek()
        if ch == "?":
            self.i += 1
            return ("rep", atom, 0, 1)
        if ch == "*":
            self.i += 1
            return ("rep", atom, 0, None)
        if ch == "+":
            self.i += 1
            return ("rep", atom, 1, None)
        if ch == "{":
            m = re.compile(r"\{(\d+)(,(\d*))?\}").match(self.s, self.i)
            if not m:
                raise PatternError(f"bad quantifier at {self.i}")
            self.i = m.end()
            lo = int(m.group(1))
            hi = lo if m.group(2) is None else (int(m.group(3)) if m.group(3) else None)
            if hi is not None and hi < lo:
                raise PatternError("quantifier {n,m} with m < n")
            return ("rep", atom, lo, hi)
        return atom

    def atom(self):
        ch = self.take()
        if ch == "(":
            node = self.alternation()
            if self.take() != ")":
                raise PatternError("unclosed group")
            return node
        if ch == "[":
            return ("chars", self.char_class())
        if ch == ".":
            return ("chars", NOT_LINE_END)
        if ch == "\\":
            return ("chars", self.escape())
        if ch in "?*+{}|)]":
            raise PatternError(f"unexpected {ch!r} at {self.i - 1}")
        return ("chars", [(ord(ch), ord(ch))])

    def escape(self):
        ch = self.take()
        if ch == "d":
            return DECIMAL_DIGITS
        if ch == "D":
            return complement(DECIMAL_DIGITS)
        if ch == "s":
            return SPACES
        if ch == "S":
            return complement(SPACES)
        if ch in SINGLE_ESCAPES:
            return [(SINGLE_ESCAPES[ch], SINGLE_ESCAPES[ch])]
        if ch in ESCAPABLE:
            return [(ord(ch), ord(ch))]
        raise PatternError(f"escape \\{ch} is not supported")

    def class_char(self):
        """One character of a class, or None for a multi-character escape (its ranges in .last)."""
        ch = self.take()
        if ch == "\\":
            ranges = self.escape()
            if len(ranges) == 1 and ranges[0][0] == ranges[0][1]:
                return ranges[0][0]
            self.last = ranges
            return None
        if ch == "[":
            raise PatternError("class subtraction or nested class is not supported")
        return ord(ch)

    def char_class(self):
        negated = self.peek() == "^"
        if negated:
            self.i += 1
        ranges = []
        first = True
        while first or self.peek() != "]":
            first = False
            if self.peek() is None:
                raise PatternError("unclosed class")
            lo = self.class_char()
            if lo is None:
                ranges.extend(self.last)
                continue
            if self.peek() == "-" and self.i + 1 < len(self.s) and self.s[self.i + 1] != "]":
                self.i += 1
                hi = self.class_char()
                if hi is None or hi < lo:
                    raise PatternError("bad range in class")
                ranges.append((lo, hi))
            else:
                ranges.append((lo, lo))
        self.i += 1
        ranges = normalize(ranges)
        return complement(ranges) if negated else ranges


class Nfa:
    def __init__(self):
        self.eps = []
        self.edges = []

    def state(self):
        self.eps.append([])
        self.edges.append([])
        return len(self.eps) - 1

    def build(self, node):
        """Returns (start, end) of a fragment for `node`."""
        kind = node[0]
        start = self.state()
        if kind == "chars":
            end = self.state()
            self.edges[start].append((node[1], end))
            return start, end
        if kind == "seq":
            end = start
            for item in node[1]:
                s, e = self.build(item)
                self.eps[end].append(s)
                end = e
            return start, end
        if kind == "alt":
            end = self.state()
            for item in node[1]:
                s, e = self.build(item)
                self.eps[start].append(s)
                self.eps[e].append(end)
            return start, end
        _, inner, lo, hi = node
        end = start
        for _ in range(lo):
            s, e = self.build(inner)
            self.eps[end].append(s)
            end = e
        if hi is None:
            s, e = self.build(inner)
            self.eps[end].append(s)
            self.eps[e].append(s)
            after = self.state()
            self.eps[end].append(after)
            self.eps[e].append(after)
            return start, after
        after = self.state()
        for _ in range(hi - lo):
            s, e = self.build(inner)
            self.eps[end].append(s)
            self.eps[end].append(after)
            end = e
        self.eps[end].append(after)
        return start, after

    def closure(self, states):
        seen = set(states)
        stack = list(states)
        while stack:
            for t in self.eps[stack.pop()]:
                if t not in seen:
                    seen.add(t)
                    stack.append(t)
        return frozenset(seen)


def compile_pattern(source):
    """[(accepting, [(first, last, target)])], state 0 the start; edges sorted and disjoint."""
    nfa = Nfa()
    start, end = nfa.build(Parser(source).parse())
    first = nfa.closure([start])
    numbers = {first: 0}
    order = [first]
    states = []
    while len(states) < len(order):
        current = order[len(states)]
        edges = [(ranges, target) for s in sorted(current) for ranges, target in nfa.edges[s]]
        bounds = sorted({lo for ranges, _ in edges for lo, _ in ranges} |
                        {hi + 1 for ranges, _ in edges for _, hi in ranges})
        out = []
        for lo, next_lo in zip(bounds, bounds[1:]):
            hi = next_lo - 1
            targets = [t for ranges, t in edges if any(a <= lo and hi <= b for a, b in ranges)]
            if not targets:
                continue
            key = nfa.closure(targets)
            if key not in numbers:
                numbers[key] = len(order)
                order.append(key)
            if out and out[-1][2] == numbers[key] and out[-1][1] + 1 == lo:
                out[-1] = (out[-1][0], hi, numbers[key])
            else:
                out.append((lo, hi, numbers[key]))
        states.append((end in current, out))
    return minimize(states)


def minimize(states):
    """Merges equivalent states (partition refinement); the start stays state 0."""
    def merged(edges, block):
        out = []
        for lo, hi, t in edges:
            if out and out[-1][2] == block[t] and out[-1][1] + 1 == lo:
                out[-1] = (out[-1][0], hi, block[t])
            else:
                out.append((lo, hi, block[t]))
        return tuple(out)

    block = [int(accepting) for accepting, _ in states]
    while True:
        signatures = [(block[i], merged(edges, block)) for i, (_, edges) in enumerate(states)]
        numbers = {}
        for sig in signatures:
            numbers.setdefault(sig, len(numbers))
        refined = [numbers[sig] for sig in signatures]
        if len(numbers) == len(set(block)):
            block = refined
            break
        block = refined
    out = [None] * len(set(block))
    for i, (accepting, edges) in enumerate(states):
        if out[block[i]] is None:
            out[block[i]] = (accepting, list(merged(edges, block)))
    return out


def matches(states, text):
    state = 0
    for ch in text:
        cp = ord(ch)
        state = next((t for lo, hi, t in states[state][1] if lo <= cp <= hi), None)
        if state is None:
            return False
    return states[state][0]


def cross_check(source, states):
    """Compares the automaton with Python's re on short probe strings (the subset's syntax is
    Python's too, \\d included); returns a failing probe or None."""
    try:
        expr = re.compile(source)
    except re.error:
        return None
    alphabet = sorted(set(ch for ch in source if ch.isprintable()) |
                      set("aZ09-_,. ") | {"\u0661", "\u00e9"})
    probes = [""]
    frontier = [""]
    for _ in range(3):
        frontier = [p + ch for p in frontier for ch in alphabet]
        probes.extend(frontier)
    literal = re.sub(r"\\(.)", r"\1", re.sub(r"\[[^\]]*\]|[?*+]|\{[^}]*\}|[()|]", "", source))
    probes.extend([literal, literal + "1", "A1-_z", "en-Latn-GB", "2020-05-01", "12,34",
                   "12345678901", "PADPIDA2007050901U"])
    for probe in probes:
        if (expr.fullmatch(probe) is not None) != matches(states, probe):
            return probe
    return None
