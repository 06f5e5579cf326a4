// How long the longest reference lists take to draw and to open a card, with the stand-in's
// sizes (83 points, 66 herbs). Run: npx vitest bench knowledge/
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterAll, bench, describe } from "vitest";

import type { Acupoint } from "../cloud/types";
import { installFakeCloud } from "../testing/fake-cloud-fetch";
import { AcupointsScreen } from "./acupoints-screen";

const points: Acupoint[] = Array.from({ length: 83 }, (_, i) => ({
  id: `p${i}`,
  name_cn: `穴${i}`,
  name_en: `Point ${i}`,
  code: `XX${i}`,
  meridian: "胃经",
  meridian_en: "Stomach",
  location_desc_en: "Three cun below the knee, one finger-breadth lateral to the tibia",
  indications_en: "Stomach pain, vomiting, abdominal distension, diarrhoea, constipation",
  actions_en: ["Strengthen the spleen", "Harmonise the stomach"],
}));

const cloud = installFakeCloud({ "GET /acupoints/": () => points, "GET /acupoints/meridians/list": () => [] });
afterAll(() => cloud.restore());

describe("acupoint list of 83", () => {
  bench("draws the list", async () => {
    render(<AcupointsScreen />);
    await screen.findByText("Point 82");
    cleanup();
  });

  bench(
    "moves the open card",
    () => {
      // A plain selector: role queries over 83 cards would cost more than the click itself.
      const cards = document.querySelectorAll(".kn-card");
      act(() => fireEvent.click(cards[cards.length - 1]));
    },
    {
      setup: async () => {
        render(<AcupointsScreen />);
        await screen.findByText("Point 82");
      },
      teardown: () => cleanup(),
    },
  );
});
