// Byte counts as the screens show them: kilobytes for small files, megabytes below a gigabyte,
// one decimal where the number is small enough for a decimal to matter. Every screen shows sizes
// through here, so a size reads the same everywhere.

const KIBIBYTE = 1024;
const MEBIBYTE = 1_048_576;

type SizeUnit = "KB" | "MB" | "GB";

/** Below a tenth of a megabyte a size reads in kilobytes ("0.0 MB" tells nothing). */
function unitOf(bytes: number): SizeUnit {
  if (bytes >= 1024 * MEBIBYTE) return "GB";
  if (bytes < 0.1 * MEBIBYTE) return "KB";
  return "MB";
}

/** A part of a larger size may be too small for its unit: it reads "0", never "0.0". */
function inUnit(bytes: number, unit: SizeUnit): string {
  if (!(bytes > 0)) return `0 ${unit}`;
  if (unit === "KB") return `${Math.max(1, Math.round(bytes / KIBIBYTE))} KB`;
  const amount = unit === "GB" ? bytes / 1024 / MEBIBYTE : bytes / MEBIBYTE;
  if (amount < 0.05) return `0 ${unit}`;
  return unit === "MB" && amount >= 10 ? `${Math.round(amount)} MB` : `${amount.toFixed(1)} ${unit}`;
}

/**
 * 0 or less → "0 MB"; below 0.1 MB whole kilobytes (at least 1); below 10 MB one decimal; from
 * 1024 MB gigabytes with one decimal.
 */
export function formatSize(bytes: number): string {
  if (!(bytes > 0)) return "0 MB";
  return inUnit(bytes, unitOf(bytes));
}
