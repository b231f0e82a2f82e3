// The launcher's own icon set: 24 × 24 drawings in the current colour. Outline icons have no
// fill and rounded caps (rounded joins where marked); "filled" icons are solid shapes.

import type { ReactNode, SVGProps } from "react";

export interface IconProps extends Omit<SVGProps<SVGSVGElement>, "children"> {
  /** Width and height in px (24). */
  size?: number | string;
  /** Accessible name; without one the icon is hidden from assistive technology. */
  label?: string;
}

export type IconComponent = ((props: IconProps) => ReactNode) & { displayName?: string };

interface IconShape {
  /** Stroke width of an outline icon; omitted for filled icons. */
  stroke?: number;
  roundJoins?: boolean;
  body: ReactNode;
}

function defineIcon(name: string, shape: IconShape): IconComponent {
  const Icon: IconComponent = ({ size = 24, label, ...rest }: IconProps) => {
    const outline = shape.stroke !== undefined;
    return (
      <svg
        xmlns="http://www.w3.org/2000/svg"
        viewBox="0 0 24 24"
        width={size}
        height={size}
        fill={outline ? "none" : "currentColor"}
        stroke={outline ? "currentColor" : undefined}
        strokeWidth={shape.stroke}
        strokeLinecap={outline ? "round" : undefined}
        strokeLinejoin={outline && shape.roundJoins ? "round" : undefined}
        data-icon={name}
        {...(label ? { role: "img", "aria-label": label } : { "aria-hidden": true, focusable: "false" })}
        {...rest}
      >
        {label ? <title>{label}</title> : null}
        {shape.body}
      </svg>
    );
  };
  Icon.displayName = `Icon.${name}`;
  return Icon;
}

const gearOutline =
  "M9.9 5.22L10.24 2.87L13.76 2.87L14.1 5.22L15.31 5.72L17.22 4.3L19.7 6.78L18.28 8.69L18.78 9.9" +
  "L21.13 10.24L21.13 13.76L18.78 14.1L18.28 15.31L19.7 17.22L17.22 19.7L15.31 18.28L14.1 18.78" +
  "L13.76 21.13L10.24 21.13L9.9 18.78L8.69 18.28L6.78 19.7L4.3 17.22L5.72 15.31L5.22 14.1L2.87 13.76" +
  "L2.87 10.24L5.22 9.9L5.72 8.69L4.3 6.78L6.78 4.3L8.69 5.72Z";

const cross = <path d="M6 6l12 12M18 6L6 18" />;

export const Icons = {
  library: defineIcon("library", {
    stroke: 1.8,
    roundJoins: true,
    body: (
      <>
        <rect x="3.5" y="3.5" width="7" height="7" rx="1.6" />
        <rect x="13.5" y="3.5" width="7" height="7" rx="1.6" />
        <rect x="3.5" y="13.5" width="7" height="7" rx="1.6" />
        <rect x="13.5" y="13.5" width="7" height="7" rx="1.6" />
      </>
    ),
  }),
  compass: defineIcon("compass", {
    stroke: 1.8,
    roundJoins: true,
    body: (
      <>
        <circle cx="12" cy="12" r="8.5" />
        <path d="M15.6 8.4L13.3 13.3L8.4 15.6L10.7 10.7Z" fill="currentColor" />
      </>
    ),
  }),
  download: defineIcon("download", {
    stroke: 1.8,
    roundJoins: true,
    body: <path d="M12 3.5v10M7.5 9l4.5 4.5L16.5 9M5 18.5h14" />,
  }),
  settings: defineIcon("settings", {
    stroke: 1.7,
    roundJoins: true,
    body: (
      <>
        <path d={gearOutline} />
        <circle cx="12" cy="12" r="3" />
      </>
    ),
  }),
  play: defineIcon("play", { body: <path d="M7 4.5L20 12L7 19.5Z" /> }),
  search: defineIcon("search", {
    stroke: 1.9,
    body: (
      <>
        <circle cx="10.5" cy="10.5" r="6.5" />
        <path d="M15.1 15.1L20 20" />
      </>
    ),
  }),
  check: defineIcon("check", { stroke: 2.4, roundJoins: true, body: <path d="M5 12.5l4.5 4.5L19 7" /> }),
  stop: defineIcon("stop", { body: <rect x="6" y="6" width="12" height="12" rx="2" /> }),
  terminal: defineIcon("terminal", {
    stroke: 1.8,
    roundJoins: true,
    body: (
      <>
        <rect x="3" y="4.5" width="18" height="15" rx="2" />
        <path d="M7 10l3 2.5L7 15M12.5 15H17" />
      </>
    ),
  }),
  copy: defineIcon("copy", {
    stroke: 1.8,
    roundJoins: true,
    body: (
      <>
        <rect x="9" y="9" width="11" height="11" rx="2" />
        <path d="M15 9V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h3" />
      </>
    ),
  }),
  spinner: defineIcon("spinner", { stroke: 2.2, body: <path d="M12 3a9 9 0 1 1-9 9" opacity="0.9" /> }),
  dotwait: defineIcon("dotwait", { body: <circle cx="12" cy="12" r="3" /> }),
  refresh: defineIcon("refresh", {
    stroke: 1.9,
    roundJoins: true,
    body: <path d="M20 12a8 8 0 1 1-2.34-5.66M17.7 2.6v3.8h-3.8" />,
  }),
  pause: defineIcon("pause", {
    body: (
      <>
        <rect x="6.5" y="5" width="4" height="14" rx="1" />
        <rect x="13.5" y="5" width="4" height="14" rx="1" />
      </>
    ),
  }),
  menu: defineIcon("menu", { stroke: 1.9, body: <path d="M4 7h16M4 12h16M4 17h16" /> }),
  info: defineIcon("info", {
    stroke: 2,
    body: (
      <>
        <circle cx="12" cy="12" r="9" />
        <path d="M12 11v5.5M12 7.6v.01" />
      </>
    ),
  }),
  lock: defineIcon("lock", {
    stroke: 1.8,
    body: (
      <>
        <rect x="5" y="11" width="14" height="9" rx="2" fill="currentColor" />
        <path d="M8 11V8a4 4 0 0 1 8 0v3" />
      </>
    ),
  }),
  trash: defineIcon("trash", { stroke: 1.8, body: <path d="M4 6.5h16M9.5 6.5v-2h5v2M6 6.5l1 13h10l1-13" /> }),
  chevron: defineIcon("chevron", { stroke: 2, roundJoins: true, body: <path d="M6 9l6 6 6-6" /> }),
  package: defineIcon("package", {
    stroke: 1.7,
    roundJoins: true,
    body: <path d="M12 3l8 4.5v9L12 21l-8-4.5v-9ZM4 7.5l8 4.5 8-4.5M12 12v9" />,
  }),
  close: defineIcon("close", { stroke: 2, body: cross }),
  folder: defineIcon("folder", {
    stroke: 1.7,
    roundJoins: true,
    body: <path d="M3.5 7.5a2 2 0 0 1 2-2h4l2 2.5h7a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2Z" />,
  }),
  external: defineIcon("external", {
    stroke: 1.8,
    roundJoins: true,
    body: <path d="M18 13.5V18a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2h4.5M14 4h6v6M20 4l-9 9" />,
  }),
  clock: defineIcon("clock", {
    stroke: 1.8,
    roundJoins: true,
    body: (
      <>
        <circle cx="12" cy="12" r="8.5" />
        <path d="M12 7.5V12l3.5 2" />
      </>
    ),
  }),
  hdd: defineIcon("hdd", {
    stroke: 1.7,
    roundJoins: true,
    body: (
      <>
        <rect x="3.5" y="7.5" width="17" height="9" rx="2" />
        <path d="M3.5 12.5h17M7 14.6v.01M10 14.6v.01" />
      </>
    ),
  }),
  servers: defineIcon("servers", {
    stroke: 1.7,
    roundJoins: true,
    body: (
      <>
        <rect x="3.5" y="4" width="17" height="7" rx="2" />
        <rect x="3.5" y="13" width="17" height="7" rx="2" />
        <path d="M7.5 7.5v.01M7.5 16.5v.01" />
      </>
    ),
  }),
  plus: defineIcon("plus", { stroke: 2, roundJoins: true, body: <path d="M12 5v14M5 12h14" /> }),
  puzzle: defineIcon("puzzle", {
    stroke: 1.6,
    roundJoins: true,
    body: (
      <path d="M5 5h4.5a2.5 2.5 0 0 1 5 0H19v4.5a2.5 2.5 0 0 1 0 5V19h-4.5a2.5 2.5 0 0 1-5 0H5v-4.5a2.5 2.5 0 0 1 0-5Z" />
    ),
  }),
  x: defineIcon("x", { stroke: 2, body: cross }),
  people: defineIcon("people", {
    stroke: 1.7,
    roundJoins: true,
    body: (
      <>
        <circle cx="9" cy="8.5" r="3.2" />
        <path d="M3.5 19.5a5.5 5.5 0 0 1 11 0M15.5 5.5a3.2 3.2 0 0 1 0 6.1M17 14.3a5.5 5.5 0 0 1 3.5 5.2" />
      </>
    ),
  }),
} satisfies Record<string, IconComponent>;

export type IconName = keyof typeof Icons;
