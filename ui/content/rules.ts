// Rules of Mojang version files: which libraries and arguments apply to a platform.

import { isRecord, type JsonRecord } from "../shell/jsonReaders";
import type { LauncherTarget } from "./launchTarget";

function ruleApplies(rule: JsonRecord, target: LauncherTarget): boolean {
  // Features describe launcher abilities (demo users, custom resolution, quick play) that this
  // launcher drives through its own arguments, so a rule that asks for one never applies.
  if (isRecord(rule.features) && Object.keys(rule.features).length > 0) return false;
  if (isRecord(rule.os)) {
    const { name, arch } = rule.os;
    if (name !== undefined && name !== null && name !== target.os) return false;
    if (arch !== undefined && arch !== null && arch !== target.arch) return false;
  }
  return true;
}

/** Whether a rule list allows the target: the last rule that applies decides. */
export function rulesAllow(rules: unknown, target: LauncherTarget): boolean {
  if (!Array.isArray(rules) || rules.length === 0) return true;
  let allowed = false;
  for (const rule of rules) {
    if (!isRecord(rule)) continue;
    if (ruleApplies(rule, target)) allowed = rule.action === "allow";
  }
  return allowed;
}

/** The arguments of a version file's argument list that apply to the target, in order. */
export function resolveArguments(list: unknown, target: LauncherTarget): string[] {
  if (!Array.isArray(list)) return [];
  const out: string[] = [];
  for (const element of list) {
    if (typeof element === "string") {
      out.push(element);
    } else if (isRecord(element) && rulesAllow(element.rules, target)) {
      const value = element.value;
      if (typeof value === "string") out.push(value);
      else if (Array.isArray(value)) for (const item of value) if (typeof item === "string") out.push(item);
    }
  }
  return out;
}

/**
 * The game arguments of the single-text form that versions before 1.13 carry: the text split at
 * white space. The text holds no quoting (its values are all placeholders).
 */
export function splitLegacyArguments(text: string): string[] {
  return text.split(/\s+/).filter((part) => part.length > 0);
}
