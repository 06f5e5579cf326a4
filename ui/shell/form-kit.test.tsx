import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { Field, NumberField, Section, Select, TextArea } from "./form-kit";

afterEach(cleanup);

describe("Section and Field", () => {
  it("groups fields under a legend and names each control by its label", () => {
    render(
      <Section title="Basic">
        <Field label="First name" required>
          <input name="first_name" />
        </Field>
        <Field label="Notes" wide>
          <TextArea value="" onChange={() => {}} />
        </Field>
      </Section>,
    );
    expect(screen.getByRole("group", { name: "Basic" })).toBeTruthy();
    expect(screen.getByLabelText("First name *").getAttribute("name")).toBe("first_name");
    expect(screen.getByLabelText("Notes").closest(".form-field")!.className).toBe("form-field form-field--wide");
  });

  it("draws a group field as a plain box, so controls inside keep their own labels", () => {
    const { container } = render(
      <Field label="Card" group>
        <button>Upload</button>
      </Field>,
    );
    expect(container.querySelector("label")).toBeNull();
  });
});

describe("Select and TextArea", () => {
  it("offer the blank choice first and report the chosen value itself", () => {
    const onChange = vi.fn();
    render(
      <Select
        aria-label="Insurer"
        value=""
        onChange={onChange}
        blank="None"
        options={[
          { value: "aetna", label: "Aetna" },
          { value: "bcbs", label: "Blue Cross" },
        ]}
      />,
    );
    const select = screen.getByLabelText("Insurer") as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.text])).toEqual([
      ["", "None"],
      ["aetna", "Aetna"],
      ["bcbs", "Blue Cross"],
    ]);
    fireEvent.change(select, { target: { value: "bcbs" } });
    expect(onChange).toHaveBeenCalledWith("bcbs");
  });

  it("gives a text area two rows unless told otherwise", () => {
    const onChange = vi.fn();
    render(<TextArea aria-label="Notes" value="" onChange={onChange} />);
    const area = screen.getByLabelText("Notes");
    expect(area.getAttribute("rows")).toBe("2");
    fireEvent.change(area, { target: { value: "Rest" } });
    expect(onChange).toHaveBeenCalledWith("Rest");
  });
});

function Length({ initial = 60, onValue }: { initial?: number; onValue: (n: number) => void }) {
  const [minutes, setMinutes] = useState(initial);
  return (
    <>
      <NumberField
        aria-label="Length"
        value={minutes}
        onChange={(n) => {
          setMinutes(n);
          onValue(n);
        }}
        min={15}
        max={180}
        step={15}
        whenNotANumber={60}
        zeroIsNotANumber
      />
      <button onClick={() => setMinutes(90)}>Reset</button>
    </>
  );
}

describe("NumberField", () => {
  it("passes the limits to the input and reports what each entry counts as", () => {
    const onValue = vi.fn();
    render(<Length initial={45} onValue={onValue} />);
    const input = screen.getByLabelText("Length") as HTMLInputElement;
    expect([input.type, input.min, input.max, input.step, input.value]).toEqual(["number", "15", "180", "15", "45"]);

    fireEvent.change(input, { target: { value: "30" } });
    fireEvent.change(input, { target: { value: "" } });
    fireEvent.change(input, { target: { value: "0" } });
    expect(onValue.mock.calls.map(([n]) => n)).toEqual([30, 60, 60]);
  });

  it("keeps an entry as typed until the field is left, then shows the value it counts as", () => {
    render(<Length onValue={() => {}} />);
    const input = screen.getByLabelText("Length") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "" } });
    expect(input.value).toBe("");
    fireEvent.blur(input);
    expect(input.value).toBe("60");
  });

  it("shows a value set from outside", () => {
    render(<Length onValue={() => {}} />);
    const input = screen.getByLabelText("Length") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "120" } });
    fireEvent.click(screen.getByText("Reset"));
    expect(input.value).toBe("90");
  });
});
