// The tongue drawn from above, root at the top and tip at the bottom, filled with the chosen
// colour. Each of the five regions toggles its zone; both side regions share the `sides` flag.

import type { KeyboardEvent } from "react";

import { useI18n } from "../i18n/use-i18n";
import { type IntakeForm, type TongueZone, tongueZones } from "./intake-form";
import "./consultation.css";

const outline = "M100 8 C158 8 188 40 188 98 C188 168 152 232 100 232 C48 232 12 168 12 98 C12 40 42 8 100 8 Z";

// Rectangles cut to the outline: the root band, the tip band, the two side strips, the centre.
const regions: { zone: TongueZone; x: number; y: number; width: number; height: number }[] = [
  { zone: "root", x: 0, y: 0, width: 200, height: 68 },
  { zone: "sides", x: 0, y: 68, width: 56, height: 112 },
  { zone: "center", x: 56, y: 68, width: 88, height: 112 },
  { zone: "sides", x: 144, y: 68, width: 56, height: 112 },
  { zone: "tip", x: 0, y: 180, width: 200, height: 60 },
];

const labels: Record<TongueZone, { text: string; x: number; y: number }[]> = {
  root: [{ text: "舌根", x: 100, y: 40 }],
  center: [{ text: "舌中", x: 100, y: 122 }],
  tip: [{ text: "舌尖", x: 100, y: 204 }],
  sides: [
    { text: "舌边", x: 33, y: 122 },
    { text: "舌边", x: 167, y: 122 },
  ],
};

export interface TongueDiagramProps {
  swatch: string;
  zones: IntakeForm["zones"];
  onToggle: (zone: TongueZone) => void;
}

export function TongueDiagram({ swatch, zones, onToggle }: TongueDiagramProps) {
  const { t } = useI18n();
  const onKey = (zone: TongueZone) => (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    onToggle(zone);
  };

  return (
    <svg className="tongue-diagram" viewBox="0 0 200 240" data-testid="tongue-diagram">
      <defs>
        <clipPath id="tongue-outline">
          <path d={outline} />
        </clipPath>
      </defs>
      <path d={outline} fill={swatch} stroke="#8a5a50" strokeWidth="2" />
      <g clipPath="url(#tongue-outline)">
        {regions.map((region, index) => (
          <rect
            key={index}
            {...region}
            role="button"
            tabIndex={0}
            aria-pressed={zones[region.zone] === "abnormal"}
            aria-label={`${labels[region.zone][0].text} ${t(`consult.tongue.organ.${region.zone}`)}`}
            data-zone={region.zone}
            className={zones[region.zone] === "abnormal" ? "tongue-zone tongue-zone--flagged" : "tongue-zone"}
            onClick={() => onToggle(region.zone)}
            onKeyDown={onKey(region.zone)}
          />
        ))}
      </g>
      {tongueZones.flatMap((zone) =>
        labels[zone].map((label, index) => (
          <text key={`${zone}-${index}`} x={label.x} y={label.y} className="tongue-diagram__label">
            <tspan x={label.x}>{label.text}</tspan>
            <tspan x={label.x} dy="15" className="tongue-diagram__organ">
              {t(`consult.tongue.organ.${zone}`)}
            </tspan>
          </text>
        )),
      )}
    </svg>
  );
}
