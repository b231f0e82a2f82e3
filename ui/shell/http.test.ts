import { describe, expect, it } from "vitest";
import { shellFetch } from "./http";
import { installRecordingShell } from "./testing/recordingShell";

// A stand-in for the shell's HTTP facility, speaking its protocol from memory.
let head: { status: number; statusText: string; url: string; headers: [string, string][] } = {
  status: 200,
  statusText: "OK",
  url: "",
  headers: [],
};
let chunks: { data: string; done: boolean }[] = [];
let sendAnswer: (() => Promise<unknown>) | null = null;

const shell = installRecordingShell({
  "plugin:http|fetch": () => 7,
  "plugin:http|fetch_send": () => (sendAnswer ? sendAnswer() : { ...head, rid: 7 }),
  "plugin:http|fetch_read_body": () => chunks.shift() ?? { data: "", done: true },
  "plugin:http|fetch_cancel": () => null,
  "plugin:http|fetch_cancel_body": () => null,
});
const calls = shell.calls;

function reset() {
  calls.length = 0;
  chunks = [];
  sendAnswer = null;
  head = { status: 200, statusText: "OK", url: "https://meridia.gg/api/directory", headers: [["content-type", "text/plain"]] };
}

const encode = (text: string) => btoa(text);

describe("shellFetch inside the shell", () => {
  it("hands the request over and reads the body in chunks", async () => {
    reset();
    chunks = [
      { data: encode("hel"), done: false },
      { data: encode("lo"), done: true },
    ];
    const response = await shellFetch("https://meridia.gg/api/directory", {
      method: "POST",
      headers: { authorization: "Bearer t" },
      body: "x=1",
      redirect: "manual",
    });
    expect(calls[0]).toEqual({
      cmd: "plugin:http|fetch",
      args: {
        clientConfig: {
          method: "POST",
          url: "https://meridia.gg/api/directory",
          headers: [
            ["authorization", "Bearer t"],
            ["content-type", "text/plain;charset=UTF-8"],
          ],
          data: encode("x=1"),
          connectTimeout: null,
          redirect: "manual",
          maxBody: null,
        },
      },
    });
    expect(response.status).toBe(200);
    expect(response.url).toBe("https://meridia.gg/api/directory");
    expect(response.headers.get("content-type")).toBe("text/plain");
    expect(await response.text()).toBe("hello");
    expect(calls.filter((c) => c.cmd === "plugin:http|fetch_read_body")).toHaveLength(2);
  });

  it("turns a native rejection into a TypeError with its text", async () => {
    reset();
    sendAnswer = () => Promise.reject("redirect to a url that is not allowed: https://evil.example/");
    await expect(shellFetch("https://meridia.gg/x")).rejects.toThrow(
      new TypeError("redirect to a url that is not allowed: https://evil.example/"),
    );
  });

  it("cancels the native request when aborted before the head", async () => {
    reset();
    let fail: (reason: unknown) => void = () => {};
    sendAnswer = () => new Promise((_, reject) => (fail = reject));
    const controller = new AbortController();
    const pending = shellFetch("https://meridia.gg/x", { signal: controller.signal });
    await new Promise((resolve) => setTimeout(resolve, 0));
    controller.abort();
    fail("request cancelled");
    await expect(pending).rejects.toMatchObject({ name: "AbortError" });
    expect(calls.some((c) => c.cmd === "plugin:http|fetch_cancel" && c.args.rid === 7)).toBe(true);
  });

  it("drops the body of a response that has none", async () => {
    reset();
    head = { ...head, status: 204, statusText: "No Content" };
    const response = await shellFetch("https://meridia.gg/x");
    expect(response.body).toBeNull();
    expect(calls.some((c) => c.cmd === "plugin:http|fetch_cancel_body")).toBe(true);
  });
});
