// Conversion between half-width (ASCII) characters and their full-width forms, with
// the same options, results and error sentences as morvik-convert.

/**
 * "half" converts to half-width (ASCII) forms, "full" to full-width forms, "fold" each
 * character to the width Unicode prefers for it.
 */
export type Direction = "half" | "full" | "fold";

/** A class of characters: the first four convert by default, the others when named. */
export type CharacterClass = "letters" | "digits" | "punct" | "space" | "kana" | "symbols" | "hangul";

/** A list of names, or the same names in one comma-separated string. */
export type NameList<Name extends string> = readonly Name[] | string;

/**
 * The options of morvik-convert without their dashes. A value the library does not
 * take throws RangeError with morvik-convert's sentence; a value of the wrong type, or
 * an option it does not know, throws TypeError. undefined and null are no option.
 */
export interface Options {
    /** The classes to convert; all of the default four when not given. */
    only?: NameList<CharacterClass> | null;
    /** Classes not to convert. */
    except?: NameList<CharacterClass> | null;
    /** Classes added to the default four. */
    add?: NameList<CharacterClass> | null;
    /** Characters that never convert, in either width. */
    keep?: string | null;
    /** What "." becomes towards full width: U+3002 (the default) or U+FF0E. */
    period?: "ideographic" | "fullwidth" | null;
    /** "numbers": a separator between digits takes its digits' width; "urls": URLs and e-mail addresses stay as they are. */
    protect?: NameList<"numbers" | "urls"> | null;
    /** Exactly the width pairs of Unicode's character database. */
    unicode?: boolean | null;
    /** What a change's column counts: characters (the default), bytes of UTF-8, or terminal cells. */
    columns?: "characters" | "bytes" | "display" | null;
}

/** One character, or sequence of characters, that a conversion changes. */
export interface Change {
    /** From 1. */
    line: number;
    /** From 1, in characters (a pair of surrogates is one) unless options.columns says otherwise. */
    column: number;
    from: string;
    to: string;
}

/** text with full-width characters turned into their half-width (ASCII) forms. */
export function toHalf(text: string, options?: Options): string;

/** text with half-width (ASCII) characters turned into their full-width forms. */
export function toFull(text: string, options?: Options): string;

/**
 * text with each character in the width Unicode prefers for it, for matching and
 * indexing: full-width letters, digits and signs become ASCII, half-width katakana,
 * Hangul and signs full width, a katakana with its voiced mark one character; "." and
 * "。" stay. Every class converts unless only or except says otherwise; period is
 * refused and unicode changes nothing.
 *
 *     fold("ＡＢＣ１２３ｶﾞｲﾄﾞ") === "ABC123ガイド"
 */
export function fold(text: string, options?: Options): string;

/** The changes that converting text in direction would make, in order. */
export function check(text: string, direction: Direction, options?: Options): Change[];

/** A conversion prepared once for many texts. */
export class Converter {
    constructor(direction: Direction, options?: Options);
    readonly direction: Direction;
    convert(text: string): string;
    check(text: string): Change[];
}

declare const morvik: {
    toHalf: typeof toHalf;
    toFull: typeof toFull;
    fold: typeof fold;
    check: typeof check;
    Converter: typeof Converter;
};
export default morvik;
