#!/usr/bin/env python3
"""xmllint (libxml2) as the test oracle of the schema validation: it validates files against
DDEX's XSD of their version, with the allowed-value edition a 4.3 message declares, offline
through ../shared/schemas/catalog.xml. A test tool only: the module never runs it.

  xmllint_oracle.py check FILE...        one line per file: FILE<TAB>valid|invalid<TAB>first error line
  xmllint_oracle.py corpus               the verdict table of ../shared/corpus (tests/data/xmllint-corpus.tsv)

Files are grouped by version and edition so that each schema is compiled once per group.
"""
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.path.normpath(os.path.join(HERE, '..', '..', '..', 'shared'))
SCHEMAS = os.path.join(SHARED, 'schemas')
CORPUS = os.path.join(SHARED, 'corpus', 'ern')
VERSIONS = {'382': '3.8.2', '42': '4.2', '43': '4.3'}
# 4.3 editions kept in editions/ (the catalog's own is edition 9).
EDITIONS_43 = {'3': 'allowed-value-sets-avs3', '6': 'allowed-value-sets-avs6'}


def read_text(path):
    data = open(path, 'rb').read()
    if data.startswith(b'\xfe\xff') or data.startswith(b'\xff\xfe'):
        return data.decode('utf-16')
    return data.decode('utf-8', errors='replace')


def version_and_edition(path):
    """('382'|'42'|'43', edition or None) from the root's namespace and AvsVersionId."""
    head = read_text(path)[:4000]
    m = re.search(r'xmlns(?::\w+)?="http://ddex\.net/xml/ern/(382|42|43)"', head)
    if not m:
        return None, None
    version = m.group(1)
    edition = None
    if version == '43':
        a = re.search(r'\bAvsVersionId="([^"]*)"', head)
        if a and a.group(1) in EDITIONS_43:
            edition = a.group(1)
    return version, edition


def catalog_for(edition, tmpdir):
    """A catalog with absolute paths; for an older 4.3 edition its AVS entries point there."""
    text = open(os.path.join(SCHEMAS, 'catalog.xml')).read()
    text = re.sub(r'uri="(ern|editions)/', lambda m: 'uri="' + os.path.join(SCHEMAS, m.group(1)) + '/', text)
    if edition:
        text = text.replace(os.path.join(SCHEMAS, 'ern', '43', 'allowed-value-sets.xsd'),
                            os.path.join(SCHEMAS, 'editions', EDITIONS_43[edition], 'allowed-value-sets.xsd'))
    path = os.path.join(tmpdir, 'catalog-%s.xml' % (edition or 'current'))
    open(path, 'w').write(text)
    return path


def run_xmllint(version, edition, files, tmpdir):
    env = dict(os.environ, XML_CATALOG_FILES=catalog_for(edition, tmpdir))
    schema = os.path.join(SCHEMAS, 'ern', version, 'release-notification.xsd')
    out = subprocess.run(['xmllint', '--noout', '--nonet', '--schema', schema] + files,
                         env=env, capture_output=True, text=True, errors='replace')
    lines = out.stderr.splitlines()
    result = {}
    for f in files:
        first = ''
        prefix = f + ':'
        for line in lines:
            if line.startswith(prefix):
                m = re.match(r'(\d+):', line[len(prefix):])
                if m:
                    first = m.group(1)
                    break
        ok = (f + ' validates') in lines
        result[f] = ('valid' if ok else 'invalid', first)
    return result


def check(files):
    groups = {}
    for f in files:
        version, edition = version_and_edition(f)
        groups.setdefault((version, edition), []).append(f)
    results = {}
    with tempfile.TemporaryDirectory() as tmpdir:
        for (version, edition), group in groups.items():
            if version is None:
                for f in group:
                    results[f] = ('invalid', '')
                continue
            # Argument lists stay short.
            for i in range(0, len(group), 500):
                results.update(run_xmllint(version, edition, group[i:i + 500], tmpdir))
    return results


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == 'check':
        results = check(sys.argv[2:])
        for f in sys.argv[2:]:
            verdict, line = results[f]
            print('%s\t%s\t%s' % (f, verdict, line))
        return
    if len(sys.argv) == 2 and sys.argv[1] == 'corpus':
        files = []
        for v in ('3.8.2', '4.2', '4.3'):
            d = os.path.join(CORPUS, v)
            files += [os.path.join(d, n) for n in sorted(os.listdir(d)) if n.endswith('.xml')]
        results = check(files)
        print('# xmllint --noout --schema (libxml2 %s) on ../shared/corpus/ern, by tests/support/xmllint_oracle.py corpus'
              % subprocess.run(['xmllint', '--version'], capture_output=True, text=True).stderr.split()[4])
        print('# file\txmllint\tfirst error line\tnote')
        for f in files:
            verdict, line = results[f]
            rel = os.path.relpath(f, CORPUS)
            note = ''
            if 'utf16' in rel:
                note = 'UTF-16 with its byte-order mark: xmllint reads the bytes, the tests the decoded text'
            print('%s\t%s\t%s\t%s' % (rel, verdict, line or '-', note))
        return
    sys.exit(__doc__)


if __name__ == '__main__':
    main()
