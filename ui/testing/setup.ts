import { configure } from "@testing-library/react";
import { afterEach } from "vitest";

import { loadDictionary } from "../i18n/i18n";
import { forgetKeptReads } from "../shell/patient-roster";

// Waits for the page to settle allow for a loaded machine: a screen's code loads on first use,
// and two test processes on two busy cores can take well over the library's one second.
configure({ asyncUtilTimeout: 5000 });

// Both languages' words, which the app fetches when a language is first shown.
await Promise.all([loadDictionary("en"), loadDictionary("zh")]);

// Each test starts as a newly loaded page, without the lists an earlier test read.
afterEach(forgetKeptReads);
