// Typings of the native module.

/** A version of DDEX ERN that the parser reads. */
export type ErnVersion = 'V3_8_2' | 'V4_2' | 'V4_3';

/**
 * Errors thrown by the module are plain `Error`s whose `code` is a Node-API status name:
 * "InvalidArg" for faults of the input, "StringExpected" for a non-string argument,
 * "GenericFailure" for the rest.
 */
export interface CadenzaError extends Error {
  code: string;
}

export class CadenzaParser {
  /** Arguments are ignored. */
  constructor(...args: unknown[]);

  /**
   * The ERN version declared by the root element's namespaces. Reads no further than the root
   * element's start tag. Throws a CadenzaError when the input is empty, is not XML, or declares
   * no ERN namespace.
   */
  detectVersion(xml: string): ErnVersion;
}

/** Not constructible from JavaScript. */
export class ReleaseStream {
  private constructor();
}
