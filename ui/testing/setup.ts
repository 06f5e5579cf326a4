import { configure } from "@testing-library/react";

// Waits for the page to settle allow for a loaded machine: a screen's code loads on first use,
// and two test processes on two busy cores can take well over the library's one second.
configure({ asyncUtilTimeout: 5000 });
