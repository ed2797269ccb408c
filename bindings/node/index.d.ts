// Typings of the native module.

import type { Ern382, Ern42, Ern43, RawMessage } from './types/index';
import type * as RawTree from './types/tree';

/**
 * The generated types of each version's whole-message tree, the root of any of them, and the
 * tree's generic nodes.
 */
export type { Ern382, Ern42, Ern43, RawMessage, RawTree };

/** A version of DDEX ERN that the parser reads. */
export type ErnVersion = 'V3_8_2' | 'V4_2' | 'V4_3';

/**
 * Errors thrown by the module, and the reasons of its rejected promises, are plain `Error`s
 * whose `code` is a Node-API status name: "InvalidArg" for faults of the input,
 * "StringExpected" for a non-string argument, "BooleanExpected" / "NumberExpected" /
 * "StringExpected" for an option of the wrong type, "GenericFailure" for the rest.
 * An exception thrown by an option getter reaches the caller unchanged.
 */
export interface CadenzaError extends Error {
  message: string;
  code: string;
}

/**
 * Options of `parse` and `parseSync`. Every key is optional; a key holding `undefined` counts
 * as missing, while `null` or a value of another type fails with the key's code and a message
 * ending " on ParseOptions.{key}". Only the fidelity keys, `collectStatistics`, `includeRaw`
 * (with `preserveComments` and `preserveProcessingInstructions` for its tree),
 * `validationLevel` and `maxFindings` change the result; the others are checked for their type
 * and then ignored. Numbers are read as
 * unsigned 32-bit integers (fraction dropped, taken modulo 2^32, NaN as 0).
 */
export interface ParseOptions {
  mode?: string;
  autoThreshold?: number;
  resolveReferences?: boolean;
  /** Adds `raw`, the whole message as a tree shaped by the version's schema. */
  includeRaw?: boolean;
  maxMemory?: number;
  timeoutMs?: number;
  allowBlocking?: boolean;
  chunkSize?: number;
  /** fidelityInfo.fidelityLevel; default "balanced". */
  fidelityLevel?: string;
  /** fidelityInfo.commentsPreserved; default false. */
  preserveComments?: boolean;
  /** fidelityInfo.processingInstructionsPreserved; default false. */
  preserveProcessingInstructions?: boolean;
  /** fidelityInfo.extensionsPreserved; default true. */
  preserveExtensions?: boolean;
  /** fidelityInfo.attributeOrderPreserved; default true. */
  preserveAttributeOrder?: boolean;
  /** fidelityInfo.namespacePrefixesPreserved; default true. */
  preserveNamespacePrefixes?: boolean;
  /** fidelityInfo.canonicalizationAlgorithm; default "db_c14n". */
  canonicalization?: string;
  /** The result carries `statistics` only when this is true. */
  collectStatistics?: boolean;
  enableStreaming?: boolean;
  streamingThreshold?: number;
  /**
   * With "schema" or "references" the result gains `validation`; "none" (the default) checks
   * nothing. Another text fails with code "InvalidArg".
   */
  validationLevel?: ValidationLevel;
  extensionValidation?: boolean;
  enableChecksums?: boolean;
  memoryLimit?: number;
  enableDetailedErrors?: boolean;
  /** Findings a validation report lists at most (default 1,000); the rest are counted. */
  maxFindings?: number;
}

/**
 * "schema": DDEX's XSD of the message's version (content models, attributes, simple types,
 * allowed values of the message's AVS edition). "references": that, and the message's own
 * references, identifiers and territory codes.
 */
export type ValidationLevel = 'none' | 'schema' | 'references';

/** One thing a validation found, at the start tag of the element it is about. */
export interface ValidationFinding {
  /** From 1. */
  line: number;
  /** From 1, in characters. */
  column: number;
  /** Bytes into the UTF-8 text, after a byte-order mark. */
  offset: number;
  /** Element names with positions among same-named siblings from the second on:
   * "/NewReleaseMessage/ResourceList/SoundRecording[3]/Duration". */
  path: string;
  /** A stable id, e.g. "schema.unexpected-element", "reference.dangling" (the README's table). */
  rule: string;
  message: string;
  severity: 'error' | 'warning';
}

export interface ValidationReport {
  /** No errors (warnings do not count). */
  valid: boolean;
  /** In document order. */
  errors: ValidationFinding[];
  warnings: ValidationFinding[];
  /** Findings past maxFindings, not listed. */
  omitted: number;
}

/** Options of `stream`: checked for their type (" on StreamOptions.{key}") and ignored. */
export interface StreamOptions {
  chunkSize?: number;
  maxMemory?: number;
}

/** Dates are RFC 3339 texts in UTC: "2024-01-15T08:30:00+00:00", with a fraction of 3, 6 or
 * 9 digits only when the instant has one ("2024-01-15T08:30:00.500+00:00"). */
export type DateTimeText = string;

export interface Track {
  /** The release's reference to a sound recording, video or MIDI resource. */
  trackId: string;
  title: string;
  /** The recording's display artist text; "" when it has none. */
  artist: string;
  /** "{minutes}:{seconds}", e.g. "3:45". */
  duration?: string;
  /** 1-based position in the release; always present. */
  position?: number;
  discNumber?: number;
  isrc?: string;
  /** The release's resource reference (the same text as trackId). */
  resourceReference?: string;
  /** The recording's SubTitle. */
  subtitle?: string;
  /** The recording's contributors (4.x Contributor, 3.8.2 ResourceContributor and
   * IndirectResourceContributor) with their roles as written. */
  contributors: Person[];
}

/** A display artist or contributor. Roles as written; a UserDefined role is its UserDefinedValue. */
export interface Person {
  name: string;
  roles: string[];
}

export interface ReleaseIdentifier {
  type: 'ICPN' | 'GRid' | 'GRIN' | 'ISRC' | 'CatalogNumber' | 'ProprietaryId';
  value: string;
  /** The Namespace of a CatalogNumber or ProprietaryId. */
  namespace?: string;
}

/** A PLine or CLine. */
export interface RightsLine {
  year?: string;
  text: string;
}

export interface Release {
  releaseId: string;
  title: string;
  defaultTitle: string;
  subtitle?: string;
  /** ERN 4.x DisplayArtistName, else the display artists' names joined with ", "; "" when none. */
  displayArtist: string;
  /**
   * "Album", "Single", "EP", "Compilation" or Other("...") for other texts; a 4.x TrackRelease is
   * Other("TrackRelease"); "" for a 3.8.2 release without ReleaseType.
   */
  releaseType: string;
  genre?: string;
  subGenre?: string;
  /** The tracks: images, texts and other resources the release lists are not counted. */
  trackCount: number;
  discCount?: number;
  releaseDate?: DateTimeText;
  originalReleaseDate?: DateTimeText;
  labelName?: string;
  tracks: Track[];
  /** The release's own ReleaseId entries, in document order. */
  identifiers: ReleaseIdentifier[];
  /** Display artists with every role. */
  artists: Person[];
  /** The tracks' contributors, each name once with the roles of all its tracks. */
  contributors: Person[];
  pLine?: RightsLine;
  cLine?: RightsLine;
  /** ParentalWarningType as written: "Explicit", "NotExplicit", "NoAdviceAvailable", ... */
  parentalWarning?: string;
  /** Every ReleaseType as written; a UserDefined one is its UserDefinedValue. */
  releaseTypes: string[];
}

/** One TechnicalDetails block of a resource and its file; a key is missing where the message
 * gives no value. */
export interface ResourceFile {
  technical_reference?: string;
  /** ERN 4.3 DeliveryFile/Type: "AudioFile", "VideoFile", ... */
  type?: string;
  codec?: string;
  container_format?: string;
  /** kbps. */
  bitrate?: number;
  /** Hz. */
  sample_rate?: number;
  bits_per_sample?: number;
  channels?: number;
  /** IsPreview (4.3 IsClip). */
  is_preview?: boolean;
  /** URI or URL, else FilePath followed by FileName. */
  uri?: string;
  hash_sum?: string;
  hash_algorithm?: string;
  /** Decimal digits. */
  file_size?: string;
}

/** A resource: every key present, in this order; null where the document gives no value. */
export interface Resource {
  bitrate: number | null;
  duration_seconds: number | null;
  duration_string: string | null;
  file_format: string | null;
  /** Decimal digits. */
  file_size: string | null;
  resource_id: string;
  /**
   * "SoundRecording", "Video", "Image", "Text", "SheetMusic", "MIDI", "Software" or
   * "UserDefinedResource".
   */
  resource_type: string;
  sample_rate: number | null;
  title: string;
  /** The resource's own Type (SoundRecordingType, ImageType, ...) as written:
   * "MusicalWorkSoundRecording", "FrontCoverImage", ...; a UserDefined one its UserDefinedValue. */
  type: string | null;
  subtitle: string | null;
  parental_warning: string | null;
  p_line: RightsLine | null;
  c_line: RightsLine | null;
  files: ResourceFile[];
}

export interface ValidityPeriod {
  startDate?: DateTimeText;
  endDate?: DateTimeText;
}

/** One PriceInformation, values as written. */
export interface Price {
  /** 4.x PriceType attribute, 3.8.2 PriceType element (UserDefinedValue for UserDefined). */
  priceType?: string;
  /** 4.x PriceCode. */
  priceCode?: string;
  /** WholesalePricePerUnit, a decimal text, and its CurrencyCode. */
  wholesalePrice?: string;
  wholesaleCurrency?: string;
  suggestedRetailPrice?: string;
  suggestedRetailCurrency?: string;
}

/** One Deal element. */
export interface Deal {
  /** DealReference, or "DEAL_" + version + "_" + the Deal's 1-based position in the message. */
  dealId: string;
  /** Its ReleaseDeal's release references. */
  releases: string[];
  startDate?: DateTimeText;
  endDate?: DateTimeText;
  /** TerritoryCode texts in document order. */
  territories: string[];
  /** Use types: "Stream", "OnDemandStream", ... or Other("..."). */
  usageRights: string[];
  restrictions: string[];
  /** The first CommercialModelType ("SubscriptionModel", ... or Other("...")); "" when none. */
  commercialModel: string;
  /** ExcludedTerritoryCode texts: with no territories, every territory but these. */
  excludedTerritories: string[];
  /** Every CommercialModelType as written; a UserDefined one is its UserDefinedValue. */
  commercialModels: string[];
  /** Every UseType as written; a UserDefined one is its UserDefinedValue. */
  useTypes: string[];
  validityPeriods: ValidityPeriod[];
  /** ERN 3.8.2 TakeDown true: the release is to be withdrawn where the deal applies. */
  takeDown: boolean;
  /** ERN 3.8.2 AllDealsCancelled true. */
  allDealsCancelled: boolean;
  isPreOrderDeal?: boolean;
  isPromotional?: boolean;
  preOrderReleaseDate?: DateTimeText;
  preOrderPreviewDate?: DateTimeText;
  releaseDisplayStartDate?: DateTimeText;
  trackListingPreviewStartDate?: DateTimeText;
  coverArtPreviewStartDate?: DateTimeText;
  clipPreviewStartDate?: DateTimeText;
  prices: Price[];
  /** DSPs the deal is for (their names, else PartyIds), and those it excludes. */
  distributionChannels: string[];
  excludedDistributionChannels: string[];
  /** ERN 3.8.2 ReleaseDeal/EffectiveDate. */
  effectiveDate?: DateTimeText;
}

/** Measured while parsing; present only with `collectStatistics: true`. */
export interface ParseStatistics {
  /** Wall-clock milliseconds of the parse itself (reading, building, flattening). */
  parseTimeMs: number;
  /**
   * Bytes the parse held: the document's bytes plus an estimate of the native result
   * (its records and the bytes of their texts). Always greater than 0.
   */
  memoryUsedBytes: number;
  /** Start and empty-element tags. */
  elementCount: number;
  /** Attributes on all elements, namespace declarations included. */
  attributeCount: number;
  commentCount: number;
  /** Elements whose prefix differs from the root element's (e.g. a partner's extension). */
  extensionCount: number;
  /** Namespace declarations: xmlns and xmlns:* attributes. */
  namespaceCount: number;
  /** The document's length in UTF-8 bytes. */
  fileSizeBytes: number;
}

/** Present whenever options were given. */
export interface FidelityInfo {
  fidelityLevel: string;
  canonicalizationAlgorithm: string;
  commentsPreserved: boolean;
  extensionsPreserved: boolean;
  processingInstructionsPreserved: boolean;
  attributeOrderPreserved: boolean;
  namespacePrefixesPreserved: boolean;
}

/**
 * The parse result: plain objects and arrays, keys in the order listed; an optional key is
 * missing (not undefined) when it has no value.
 */
export interface ParseResult {
  messageId: string;
  messageType: string;
  messageDate: DateTimeText;
  senderName: string;
  senderId: string;
  recipientName: string;
  recipientId: string;
  version: ErnVersion;
  /** The root's ReleaseProfileVersionId as written. */
  profile?: string;
  releaseCount: number;
  /** Distinct tracks over all releases: a recording that several releases carry counts once. */
  trackCount: number;
  dealCount: number;
  resourceCount: number;
  /** Sum of those tracks' durations in seconds, fraction included. */
  totalDurationSeconds: number;
  releases: Release[];
  /**
   * Keyed by resource reference, in ascending byte order of the UTF-8 keys. JavaScript itself
   * lists integer-like keys ("2", "10") first, in numeric order, so references of that form
   * cannot keep byte order. Every reference is an ordinary own key: "__proto__" included.
   */
  resources: Record<string, Resource>;
  deals: Deal[];
  statistics?: ParseStatistics;
  fidelityInfo?: FidelityInfo;
  messageThreadId?: string;
  /** "LiveMessage" or "TestMessage". */
  messageControlType?: string;
  /** ERN 3.8.2 UpdateIndicator: "OriginalMessage" or "UpdateMessage". */
  updateIndicator?: string;
  /** Only with validationLevel "schema" or "references"; the last key but raw. */
  validation?: ValidationReport;
  /** The whole message as a schema-shaped tree: only with the option includeRaw; the last key. */
  raw?: RawMessage;
}

/**
 * A document: a string, or a Uint8Array (a Buffer included) of its UTF-8 bytes, read in place
 * (UTF-16 bytes with their byte-order mark are decoded). Bytes that are not UTF-8 fail with
 * code "InvalidArg", naming the byte offset.
 */
export type XmlDocument = string | Uint8Array;

/**
 * The result of a parse with includeRaw: raw is always there; checking `version` narrows it to
 * the root types of that version.
 */
export type ParseResultWithRaw =
  | (ParseResult & { version: 'V3_8_2'; raw: Ern382.Message })
  | (ParseResult & { version: 'V4_2'; raw: Ern42.Message })
  | (ParseResult & { version: 'V4_3'; raw: Ern43.Message });

/** Options that ask for the tree. */
export type ParseOptionsWithRaw = ParseOptions & { includeRaw: true };

/** An instant: a Date, milliseconds since the epoch, or a date-time text. */
export type Instant = Date | number | string;

/** What availability is asked about: a release, or a track through the releases that carry it. */
export type AvailabilityTarget = { release: string; track?: undefined } | { track: string; release?: undefined };

export type AvailabilityQuery = AvailabilityTarget & {
  territory: string;
  /** Default: now. */
  at?: Instant;
  /** A use type as written (e.g. "OnDemandStream", "PermanentDownload"). */
  useType?: string;
  /** A commercial model as written (e.g. "SubscriptionModel"). */
  commercialModel?: string;
};

export interface AvailabilityAnswer {
  available: boolean;
  /** The deals in force that allow it. */
  deals: string[];
  /** Takedowns in force for the territory, which withdraw it whatever the deals say. */
  takenDownBy: string[];
  /** The releases the answer is about. */
  releases: string[];
}

export type AvailabilityWindowsQuery = AvailabilityTarget & {
  useType?: string;
  commercialModel?: string;
  /** Territories to list besides those the deals name. */
  territories?: string[];
};

export interface AvailabilityWindow {
  /** null: since always. */
  start: DateTimeText | null;
  /** Exclusive; null: open-ended. */
  end: DateTimeText | null;
}

/** Whether the release (or track) may be offered there and then, and under which deals. */
export function availability(message: ParseResult, query: AvailabilityQuery): AvailabilityAnswer;

/** Per territory (and "Worldwide" for those no deal names), the windows of availability. */
export function availabilityWindows(
  message: ParseResult,
  query: AvailabilityWindowsQuery,
): Record<string, AvailabilityWindow[]>;

export class CadenzaParser {
  /** Arguments are ignored. */
  constructor(...args: unknown[]);

  /**
   * The process-wide budget, in bytes, of the document copies that parse, stream and sanityCheck
   * hold at once (by default a quarter of the memory the process may use); calls beyond it wait
   * their turn in call order. Infinity: no budget. Setting anything but a positive number throws
   * (code "NumberExpected" or "InvalidArg").
   */
  static memoryBudget: number;

  /**
   * The ERN version declared by the root element's namespaces. Reads no further than the root
   * element's start tag. Throws a CadenzaError when the input is empty, is not XML, or declares
   * no ERN namespace.
   */
  detectVersion(xml: XmlDocument): ErnVersion;

  /**
   * Parses on the calling thread and reports why the document fails, instead of throwing.
   * No size or emptiness check, no note on the input. Throws a CadenzaError with code
   * "GenericFailure" and the message "No error found - parsing succeeded" when it parses.
   */
  getDetailedError(xml: XmlDocument): DetailedError;

  /**
   * Parses on the process's worker pool. Argument faults (xml neither a string nor a Uint8Array, an option of the
   * wrong type) are thrown synchronously; parse failures reject with a CadenzaError whose
   * message ends with " [Note: This was called via async parse method]".
   */
  parse(xml: XmlDocument, options: ParseOptionsWithRaw): Promise<ParseResultWithRaw>;
  parse(xml: XmlDocument, options?: ParseOptions | null): Promise<ParseResult>;

  /**
   * Parses on the calling thread. Throws a CadenzaError for empty input, input over
   * 100,000,000 UTF-8 bytes, documents that fail to parse (the message ends with the input's
   * byte length and its first 100 characters) and documents with no release, resource or deal.
   */
  parseSync(xml: XmlDocument, options: ParseOptionsWithRaw): ParseResultWithRaw;
  parseSync(xml: XmlDocument, options?: ParseOptions | null): ParseResult;

  /**
   * A quick look on the worker pool: the text must begin with "<" after white space and its root
   * element must declare an ERN namespace (nothing past the root's start tag is read). Never
   * rejects for the content of the text.
   */
  sanityCheck(xml: XmlDocument): Promise<SanityCheckResult>;

  /**
   * The document's releases one at a time. Argument faults are thrown synchronously; faults of
   * the document reject the `next()` that reaches them.
   */
  stream(xml: XmlDocument, options?: StreamOptions | null): ReleaseStream;

  /**
   * The validation report alone, on the calling thread, at the options' validationLevel
   * ("references" when absent; "none" checks only that the text is well-formed XML of a known
   * ERN version). Never throws for the content, even empty or not well-formed; argument
   * faults and input over 100,000,000 bytes throw as parseSync's do.
   */
  validateSync(xml: XmlDocument, options?: ParseOptions | null): ValidationReport;

  /** validateSync on the worker pool. */
  validate(xml: XmlDocument, options?: ParseOptions | null): Promise<ValidationReport>;
}

export interface SanityCheckResult {
  isValid: boolean;
  /** "Unknown" when isValid is false. */
  version: ErnVersion | 'Unknown';
  /** Empty, or the one reason: "XML input cannot be empty for sanity check", "Input does not
   * appear to be valid XML", or why version detection failed. */
  errors: string[];
  /** Always empty. */
  warnings: string[];
}

/** Why a document fails; keys that do not apply to the category are missing. */
export type DetailedError =
  | { errorType: 'MISSING_FIELD'; message: string; field: string; context: string; suggestions: string[] }
  | { errorType: 'INVALID_VALUE'; message: string; field: string; value: string; context: string; suggestions: string[] }
  | { errorType: 'XML_ERROR' | 'STREAM_ERROR'; message: string; context: string; suggestions: string[] }
  | { errorType: 'GENERAL_ERROR'; message: string; suggestions: string[] };

/** One release of a stream, as the graph builder read it (no required-field checks). */
export interface ReleaseSummary {
  /** "R_" and the version name when the release gives none. */
  releaseReference: string;
  /** The first title; "Release " and the version name when the release gives none. */
  title: string;
  /** "Album", "Single", ..., or Other("...") as written; missing when the release has none. */
  releaseType?: string;
  /** The number of the release's resource references. */
  resourceCount: number;
}

export interface StreamProgress {
  /** Bytes of the document read so far. */
  bytesProcessed: number;
  /** Summaries handed out so far. */
  releasesParsed: number;
  /** Milliseconds spent reading so far. */
  elapsedMs: number;
}

/**
 * Reads its own copy of the document, one release at a time, on the worker pool; it holds the
 * document and the release under construction, never the whole result. Not constructible from
 * JavaScript: made by `CadenzaParser.prototype.stream`.
 */
export class ReleaseStream {
  private constructor();

  /**
   * The next release in document order, or null after the last one (and on every later call).
   * The rest of the document is read before null, so a fault after the last release still
   * rejects. A fault rejects with the message and code that `parse` gives for it, without the
   * async note; a failed stream rejects the same way on every later call. Concurrent calls get
   * distinct releases in call order.
   */
  next(): Promise<ReleaseSummary | null>;

  progress(): Promise<StreamProgress>;

  [Symbol.asyncIterator](): AsyncGenerator<ReleaseSummary, void, undefined>;
}
