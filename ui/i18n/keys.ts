// Every dictionary key, typed from the English dictionary itself, so a key that is not in it
// fails the type check. A new text is one line in en.json and one in zh.json; both files must
// hold the same keys in the same order (dictionary.test.ts).

import type en from "./en.json";

export type DictionaryKey = keyof typeof en;
