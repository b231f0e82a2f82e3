// Java separates class path entries with ";" on Windows and ":" everywhere else.

export function classpathSeparatorFor(os: string): string {
  return os === "windows" ? ";" : ":";
}
