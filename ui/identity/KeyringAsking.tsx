// A step waiting on the keyring's unlock prompt: what the player is to do, and the way out. Each
// screen draws it in its own classes.

import { focusOnMount } from "../kit/focusOnMount";
import { KEYRING_ASKING_HINT, KEYRING_ASKING_TEXT } from "./keyringPrompt";

export interface KeyringAskingClasses {
  heading: string;
  text: string;
  actions: string;
  button: string;
}

export function KeyringAsking({ classes, onCancel }: { classes: KeyringAskingClasses; onCancel: () => void }) {
  return (
    <>
      <h1 className={classes.heading} tabIndex={-1} ref={focusOnMount}>
        {KEYRING_ASKING_TEXT}
      </h1>
      <p className={classes.text} role="status">
        {KEYRING_ASKING_HINT}
      </p>
      <div className={classes.actions}>
        <button type="button" className={classes.button} onClick={onCancel}>
          Cancel
        </button>
      </div>
    </>
  );
}
