// Maven coordinates (group:artifact:version[:classifier][@extension]) and their repository paths.

function splitCoordinate(coordinate: string): { parts: string[]; extension: string } {
  const at = coordinate.indexOf("@");
  const main = at >= 0 ? coordinate.slice(0, at) : coordinate;
  const extension = at >= 0 ? coordinate.slice(at + 1) : "jar";
  return { parts: main.split(":"), extension };
}

/** The repository path of a coordinate, such as org/ow2/asm/asm/9.6/asm-9.6.jar. */
export function mavenPath(coordinate: string): string {
  const { parts, extension } = splitCoordinate(coordinate);
  const [group = "", artifact = "", version = "", classifier] = parts;
  const file =
    parts.length >= 4
      ? `${artifact}-${version}-${classifier ?? ""}.${extension}`
      : `${artifact}-${version}.${extension}`;
  return `${group.replaceAll(".", "/")}/${artifact}/${version}/${file}`;
}

/** The classifier of a coordinate (its fourth field), or "" when it has none. */
export function mavenClassifier(coordinate: string): string {
  return splitCoordinate(coordinate).parts[3] ?? "";
}
