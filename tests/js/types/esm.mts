// Type-checked, never run: the ES module entry gives the same classes and the same default.
import cadenza, { CadenzaParser, ReleaseStream } from 'cadenza-ddex';
import type { ParseResult } from 'cadenza-ddex';

const parser: CadenzaParser = new cadenza.CadenzaParser();
const result: Promise<ParseResult> = parser.parse('<xml/>');
const isStream = (value: unknown): value is ReleaseStream => value instanceof ReleaseStream;
export { result, isStream, CadenzaParser };
