// What a loadout's Play button says: Play, or what the loadout is doing right now. Pressing it
// then shows that install or that game rather than starting a second one.

import { Icons } from "../kit/icons";

/** A loadout whose install is under way, whose game runs, or neither. */
export type PlayActivity = "installing" | "playing" | null;

/** The words for a loadout's activity; null when it is idle. */
export function activityLabel(activity: PlayActivity): string | null {
  if (activity === "playing") return "Playing";
  if (activity === "installing") return "Installing…";
  return null;
}

/** The icon of a Play button for that activity. */
export function PlayIcon({ activity }: { activity: PlayActivity }) {
  if (activity === "playing") return <i className="play-live" aria-hidden="true" />;
  if (activity === "installing") return <Icons.spinner className="spin" />;
  return <Icons.play />;
}

/** Icon and text of a large Play button. */
export function PlayFace({ activity }: { activity: PlayActivity }) {
  return (
    <>
      <PlayIcon activity={activity} />
      {activityLabel(activity) ?? "Play"}
    </>
  );
}
