// Maven coordinates (group:artifact:version[:classifier][@extension]) and their repository paths.

/** A SHA-1 digest as repositories and version files publish it: 40 hexadecimal digits, either case. */
export function isSha1Hex(text: string): boolean {
  return /^[0-9a-fA-F]{40}$/.test(text);
}

function splitCoordinate(coordinate: string): { parts: string[]; extension: string } {
  const at = coordinate.indexOf("@");
  const main = at >= 0 ? coordinate.slice(0, at) : coordinate;
  const extension = at >= 0 ? coordinate.slice(at + 1) : "jar";
  return { parts: main.split(":"), extension };
}

// Each part becomes a folder or a piece of a file name under the instance's libraries: one that
// is empty, a dot name or holds a separator would name some other place than its own.
function unplacedPart(text: string): string | null {
  if (text === "") return "an empty part";
  if (text === "." || text === "..") return `the part "${text}"`;
  const separator = /[/\\\0]/.exec(text);
  if (separator) return `a part holding ${separator[0] === "\0" ? "NUL" : `"${separator[0]}"`}`;
  return null;
}

/**
 * The repository path of a coordinate, such as org/ow2/asm/asm/9.6/asm-9.6.jar. A coordinate whose
 * path would leave its own place (a part such as "..", an empty group segment) is refused with its
 * name, so that no plan ever carries such a path.
 */
export function mavenPath(coordinate: string): string {
  const { parts, extension } = splitCoordinate(coordinate);
  const [group = "", artifact = "", version = "", classifier] = parts;
  const file =
    parts.length >= 4
      ? `${artifact}-${version}-${classifier ?? ""}.${extension}`
      : `${artifact}-${version}.${extension}`;
  const path = `${group.replaceAll(".", "/")}/${artifact}/${version}/${file}`;
  if (/^[/\\]/.test(path)) throw new Error(`The library ${coordinate} cannot be placed: its path would be absolute.`);
  const checked = [...group.split("."), artifact, version, ...(parts.length >= 4 ? [classifier ?? ""] : []), extension];
  for (const part of checked) {
    const problem = unplacedPart(part);
    if (problem) throw new Error(`The library ${coordinate} cannot be placed: its coordinate has ${problem}.`);
  }
  return path;
}

/** The classifier of a coordinate (its fourth field), or "" when it has none. */
export function mavenClassifier(coordinate: string): string {
  return splitCoordinate(coordinate).parts[3] ?? "";
}

/**
 * The identity of a library whatever its version: group, artifact and classifier ("" for the
 * plain jar). A natives jar keeps its own identity through its classifier.
 */
export function libraryKey(coordinate: string, classifier?: string): string {
  const [group = "", artifact = "", , ownClassifier = ""] = splitCoordinate(coordinate).parts;
  return `${group}:${artifact}:${classifier ?? ownClassifier}`;
}

/**
 * The same identity read back from an instance path "libraries/" + Maven path; null for any
 * other path (the client jar) or a path not laid out the Maven way.
 */
export function libraryKeyOfPath(path: string): string | null {
  if (!path.startsWith("libraries/")) return null;
  const segments = path.slice("libraries/".length).split("/");
  if (segments.length < 4) return null;
  const file = segments.at(-1) as string;
  const version = segments.at(-2) as string;
  const artifact = segments.at(-3) as string;
  const stem = `${artifact}-${version}`;
  if (!file.startsWith(stem)) return null;
  const rest = file.slice(stem.length);
  const dot = rest.lastIndexOf(".");
  if (dot < 0) return null;
  let classifier = "";
  if (rest.startsWith("-")) classifier = rest.slice(1, dot);
  else if (dot !== 0) return null;
  return `${segments.slice(0, -3).join(".")}:${artifact}:${classifier}`;
}
