import { describe, expect, it } from "vitest";

import en from "./en.json";
import enText from "./en.json?raw";
import type { DictionaryKey } from "./keys";
import zh from "./zh.json";
import zhText from "./zh.json?raw";

const languages = { en, zh } as Record<string, Record<string, string>>;
const placeholdersOf = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

const dictionaryKeys = Object.keys(en) as DictionaryKey[];

describe("dictionary", () => {
  it("names each key by a group and dotted names", () => {
    expect(dictionaryKeys.length).toBeGreaterThan(500);
    for (const key of dictionaryKeys) expect(key).toMatch(/^[A-Za-z]+(\.[^.\s]+)+$/);
  });

  // Reading JSON keeps only the last of two equal keys, so a repeat would go unseen.
  it.each([
    ["en", enText],
    ["zh", zhText],
  ])("%s writes no key twice", (_, text) => {
    const written = [...text.matchAll(/^\s*"((?:[^"\\]|\\.)*)"\s*:/gm)].map((m) => m[1]);
    expect(written).toHaveLength(dictionaryKeys.length);
  });

  it.each(Object.keys(languages))("%s holds exactly the English keys, in order, with a text for each", (lang) => {
    const dictionary = languages[lang];
    expect(Object.keys(dictionary)).toEqual([...dictionaryKeys]);
    for (const key of dictionaryKeys) expect(dictionary[key].trim(), key).not.toBe("");
  });

  it("uses the same placeholders in both languages for every key", () => {
    for (const key of dictionaryKeys) {
      expect(placeholdersOf(zh[key]), key).toEqual(placeholdersOf(en[key]));
    }
  });

  it.each([
    ["brand.title", "Velmora", "Velmora"],
    ["brand.subtitle", "DIGITAL CLINIC", "Velmora · 数字诊所"],
    ["login.title", "Sign in to Velmora", "登录到Velmora"],
    ["patients.count", "{n} patients", "{n} 位患者"],
    ["patient.inDays", "in {n}d", "{n}天后"],
    ["patient.inWeeks", "in {n}w", "{n}周后"],
    ["patient.overdue", "{n}d overdue", "逾期 {n}天"],
    ["detail.dayOf", "Day {current} of {total}", "第 {current} 天 / 共 {total} 天"],
    ["detail.perWeek", "{n}/wk", "每周 {n} 次"],
    ["detail.perDays", "every {n}d", "每 {n} 天"],
    ["detail.adherence", "Adherence: {done}/{due} done", "依从性：{done}/{due} 已完成"],
    ["detail.timesSeen", "seen {n}×", "出现 {n} 次"],
    ["diagnosis.showMore", "Show more ({n})", "查看更多 ({n})"],
    ["consult.tongue.photoStored", "Photo attached: {name}", "已选择照片：{name}"],
    ["consult.prefill.banner", "Prefilled from visit on {date} — edit to update", "已从 {date} 的上次就诊预填 · 可直接编辑修改"],
    ["plan.slotHint", "Slot {time} · {duration} min", "时段 {time} · {duration}分钟"],
    ["schedule.todayList", "Today · {date}", "今日 {date} 的安排"],
    ["schedule.conflictBody", "Overlaps {name} at {time}. Continue?", "与 {name} 在 {time} 的预约冲突，仍要继续吗？"],
    ["schedule.manageDay", "Appointments · {date}", "{date} 预约管理"],
    ["detail.notFound", 'No details found for "{name}"', '未找到 "{name}" 的详情'],
  ] as const)("%s reads %j and %j", (key, english, chinese) => {
    expect(en[key]).toBe(english);
    expect(zh[key]).toBe(chinese);
  });

  it("gives the stored Chinese term itself as the Chinese text of keys built from such terms", () => {
    const built = /^consult\.(tongue\.(color|coating|shape)|pulse\.(pos|q))\.(.+)$/;
    const termKeys = dictionaryKeys.filter((key) => built.test(key));
    expect(termKeys).toHaveLength(5 + 6 + 6 + 3 + 16);
    for (const key of termKeys) expect(zh[key]).toBe(key.match(built)![4]);
    expect(en["consult.tongue.color.淡红"]).toBe("Pale red");
    expect(en["consult.pulse.q.浮"]).toBe("Floating (浮)");
    expect(en["consult.pulse.pos.寸"]).toBe("Cun (寸)");
  });
});
