// The signed-in player's row: avatar, name (or "Signed in" while none is known) and the account
// kind. Shown in the sidebar and, larger, on the settings screen; it does nothing when clicked.
// While the name waits on the system keyring, or stays unknown because the keyring stayed locked,
// the row says so in place of the account kind.

import { useProfile } from "../shell/profileStore";
import { AccountAvatar } from "./AccountAvatar";
import { KEYRING_ASKING_HINT, KEYRING_ASKING_TEXT, useKeyringPrompt } from "./keyringPrompt";

export const KEYRING_LOCKED_ACCOUNT = "Keyring locked";
const KEYRING_LOCKED_HINT = "Your name stays unknown while the system keyring is locked.";

export function AccountRow() {
  const profile = useProfile();
  const keyring = useKeyringPrompt();
  const known = profile?.username || null;
  let kind = "Microsoft account";
  let hint: string | undefined;
  if (!known && keyring.asking) {
    kind = KEYRING_ASKING_TEXT;
    hint = KEYRING_ASKING_HINT;
  } else if (!known && keyring.turnedAway) {
    kind = KEYRING_LOCKED_ACCOUNT;
    hint = KEYRING_LOCKED_HINT;
  }
  return (
    <div className="acct" data-keyring={known ? undefined : keyring.asking ? "asking" : keyring.turnedAway ? "locked" : undefined}>
      <AccountAvatar username={profile?.username} uuid={profile?.uuid} />
      <div className="who">
        <b>{known ?? "Signed in"}</b>
        <small title={hint}>{kind}</small>
      </div>
    </div>
  );
}
