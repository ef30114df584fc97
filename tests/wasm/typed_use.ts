// A small typed use of the package, compiled by tsc against index.d.ts; the lines
// marked @ts-expect-error must stay errors, so that the declarations are not too loose.
import morvik, { check, Change, CharacterClass, Converter, Direction, fold, Options, toFull, toHalf } from "morvik";

const classes: CharacterClass[] = ["letters", "digits"];
const options: Options = { only: classes, keep: "()", protect: ["numbers"], unicode: false };
const half: string = toHalf("Ａ１", options);
const full: string = toFull("a.", { period: "fullwidth", except: "punct" });
const direction: Direction = "full";
const changes: Change[] = check("（）", direction, { columns: "display" });
const first: number = changes[0].line + changes[0].column;
const converter = new Converter("half", { add: "kana" });
const converted: string[] = [half, full].map((text) => converter.convert(text));
const direct: Direction = converter.direction;
const same: typeof toHalf = morvik.toHalf;
const found: Change[] = converter.check(converted[0]);
const folded: string = fold("ＡＢＣ１２３ｶﾞｲﾄﾞ", { except: "letters" });
const folding: Direction = new Converter("fold").direction;
const sameFold: typeof fold = morvik.fold;

// @ts-expect-error: no such direction
new Converter("sideways");
// @ts-expect-error: not a class
toHalf("x", { only: ["vowels"] });
// @ts-expect-error: unicode is a flag
toFull("x", { unicode: "yes" });
// @ts-expect-error: text is a string
toHalf(5);
// @ts-expect-error: the direction cannot change
converter.direction = "full";

export { direct, first, folded, folding, found, same, sameFold };
