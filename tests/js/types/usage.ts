// Type-checked, never run: a program that uses the whole API through the package's typings.
import {
  CadenzaParser, ReleaseStream, CadenzaError, DetailedError, ErnVersion, ParseOptions, ParseResult,
  ReleaseSummary, SanityCheckResult, StreamOptions, StreamProgress, ValidationFinding,
  ValidationLevel, ValidationReport, XmlDocument,
} from 'cadenza-ddex';

declare const xml: string;
declare function log(...values: unknown[]): void;

const parser = new CadenzaParser();

const version: ErnVersion = parser.detectVersion(xml);
// Bytes as they come from a file or a socket (a Buffer is a Uint8Array).
declare const bytes: Uint8Array;
const document: XmlDocument = new Uint8Array(bytes);
const fromBytes: ParseResult = parser.parseSync(bytes);
void parser.parse(document).then((r: ParseResult) => log(r.messageId, fromBytes.messageId));
log(parser.detectVersion(document), parser.getDetailedError(bytes), parser.stream(bytes));
void parser.sanityCheck(bytes);
CadenzaParser.memoryBudget = Math.min(CadenzaParser.memoryBudget, 512 * 2 ** 20);
// @ts-expect-error the budget is a number of bytes
CadenzaParser.memoryBudget = '1 GB';

const options: ParseOptions = {
  mode: 'auto', autoThreshold: 1, resolveReferences: true, includeRaw: false, maxMemory: 1,
  timeoutMs: 1, allowBlocking: false, chunkSize: 1, fidelityLevel: 'balanced',
  preserveComments: false, preserveProcessingInstructions: false, preserveExtensions: true,
  preserveAttributeOrder: true, preserveNamespacePrefixes: true, canonicalization: 'db_c14n',
  collectStatistics: true, enableStreaming: false, streamingThreshold: 1, validationLevel: 'schema',
  extensionValidation: false, enableChecksums: false, memoryLimit: 1, enableDetailedErrors: true,
  maxFindings: 10,
};

function show(result: ParseResult): void {
  const header: string[] = [result.messageId, result.messageType, result.messageDate, result.senderName,
    result.senderId, result.recipientName, result.recipientId, result.version];
  const counts: number[] = [result.releaseCount, result.trackCount, result.dealCount, result.resourceCount,
    result.totalDurationSeconds];
  const profile: string | undefined = result.profile;
  log(header, counts, profile);
  for (const release of result.releases) {
    const texts: string[] = [release.releaseId, release.title, release.defaultTitle, release.displayArtist,
      release.releaseType];
    const optional: (string | undefined)[] = [release.subtitle, release.genre, release.subGenre,
      release.releaseDate, release.originalReleaseDate, release.labelName];
    const numbers: (number | undefined)[] = [release.trackCount, release.discCount];
    log(texts, optional, numbers);
    for (const track of release.tracks) {
      const t: string[] = [track.trackId, track.title, track.artist];
      const o: (string | number | undefined)[] = [track.duration, track.position, track.discNumber, track.isrc,
        track.resourceReference];
      log(t, o);
    }
  }
  for (const [reference, resource] of Object.entries(result.resources)) {
    const seconds: number | null = resource.duration_seconds;
    const nullable: (string | number | null)[] = [resource.bitrate, resource.duration_string,
      resource.file_format, resource.file_size, resource.sample_rate];
    const texts: string[] = [reference, resource.resource_id, resource.resource_type, resource.title];
    log(seconds, nullable, texts);
  }
  for (const deal of result.deals) {
    const lists: string[][] = [deal.releases, deal.territories, deal.usageRights, deal.restrictions];
    const dates: (string | undefined)[] = [deal.startDate, deal.endDate];
    log(deal.dealId, deal.commercialModel, lists, dates);
  }
  if (result.statistics) {
    const s = result.statistics;
    const figures: number[] = [s.parseTimeMs, s.memoryUsedBytes, s.elementCount, s.attributeCount,
      s.commentCount, s.extensionCount, s.namespaceCount, s.fileSizeBytes];
    log(figures);
  }
  if (result.fidelityInfo) {
    const f = result.fidelityInfo;
    const texts: string[] = [f.fidelityLevel, f.canonicalizationAlgorithm];
    const flags: boolean[] = [f.commentsPreserved, f.extensionsPreserved, f.processingInstructionsPreserved,
      f.attributeOrderPreserved, f.namespacePrefixesPreserved];
    log(texts, flags);
  }
}

function explain(detail: DetailedError): string {
  switch (detail.errorType) {
    case 'MISSING_FIELD': return `${detail.field} (${detail.context})`;
    case 'INVALID_VALUE': return `${detail.field}=${detail.value} (${detail.context})`;
    case 'XML_ERROR':
    case 'STREAM_ERROR': return `${detail.message} (${detail.context})`;
    case 'GENERAL_ERROR': return [detail.message, ...detail.suggestions].join('\n');
  }
}

async function main(): Promise<void> {
  show(parser.parseSync(xml));
  show(parser.parseSync(xml, options));
  show(parser.parseSync(xml, null));
  show(await parser.parse(xml));
  show(await parser.parse(xml, { collectStatistics: true }));

  try {
    parser.parseSync(xml);
  } catch (error) {
    const { code, message } = error as CadenzaError;
    log(code, message, explain(parser.getDetailedError(xml)));
  }

  const sanity: SanityCheckResult = await parser.sanityCheck(xml);
  const sanityVersion: ErnVersion | 'Unknown' = sanity.version;
  log(sanity.isValid, sanityVersion, sanity.errors.join(), sanity.warnings.length);

  const streamOptions: StreamOptions = { chunkSize: 65536, maxMemory: 1 << 20 };
  const stream: ReleaseStream = parser.stream(xml, streamOptions);
  const first: ReleaseSummary | null = await stream.next();
  if (first !== null) {
    const type: string | undefined = first.releaseType;
    log(first.releaseReference, first.title, type, first.resourceCount);
  }
  const progress: StreamProgress = await stream.progress();
  log(progress.bytesProcessed, progress.releasesParsed, progress.elapsedMs);
  for await (const release of parser.stream(xml)) {
    const summary: ReleaseSummary = release;
    log(summary.releaseReference);
  }
}

async function validation(): Promise<void> {
  const report: ValidationReport = parser.validateSync(xml, { validationLevel: 'schema', maxFindings: 10 });
  const finding: ValidationFinding | undefined = report.errors[0];
  if (finding) log(finding.line, finding.column, finding.offset, finding.path, finding.rule, finding.severity);
  log(report.valid, report.warnings.length, report.omitted);
  const later: ValidationReport = await parser.validate(xml);
  const parsed = parser.parseSync(xml, { validationLevel: 'references' });
  const level: ValidationLevel = 'none';
  log(later.valid, parsed.validation?.valid, level);
}

void main();
void validation();
log(version);

// What the typings must reject.
// @ts-expect-error detectVersion takes a string or bytes
parser.detectVersion(42);
// @ts-expect-error an ArrayBuffer is not a document
parser.parseSync(new ArrayBuffer(4));
// @ts-expect-error collectStatistics is a boolean
parser.parseSync(xml, { collectStatistics: 'yes' });
// @ts-expect-error an unknown option key
parser.parseSync(xml, { maxDepth: 10 });
// @ts-expect-error validationLevel takes one of three texts
parser.validateSync(xml, { validationLevel: 'full' });
// @ts-expect-error ReleaseStream is made by stream(), not constructed
new ReleaseStream();
// @ts-expect-error stream options have no fidelity keys
parser.stream(xml, { fidelityLevel: 'full' });
declare const result: ParseResult;
// @ts-expect-error resources map to records, not strings
const wrong: string = result.resources['A1'];
log(wrong);
