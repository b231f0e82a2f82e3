// Answers whose body may or may not be JSON: a refusal or an odd answer is judged by what it
// says when it says anything readable, and by its status otherwise.

/** The body read as JSON; null when it cannot be read or is not JSON. */
export async function jsonOrNull(response: Response): Promise<unknown> {
  try {
    return (await response.json()) as unknown;
  } catch {
    return null;
  }
}
