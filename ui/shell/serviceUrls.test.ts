import { sameOrigin, serverPageUrl, serviceUrl, skinImageUrl } from "./serviceUrls";

const base = "https://service.example";

describe("service addresses", () => {
  it.each([
    [skinImageUrl("0f1e2d3c-uuid", base), "https://service.example/api/skin/0f1e2d3c-uuid"],
    [skinImageUrl("Ana Bee/../x?y", base), "https://service.example/api/skin/Ana%20Bee%2F..%2Fx%3Fy"],
    [serverPageUrl("abc123", base), "https://service.example/b/abc123"],
    [serviceUrl("/terms", base), "https://service.example/terms"],
    [serviceUrl("/privacy", "https://service.example/prefix/"), "https://service.example/privacy"],
  ])("%s", (actual, expected) => {
    expect(actual).toBe(expected);
  });

  it("a directory id never moves a server page off the maker's service", () => {
    for (const id of ["//evil.example/x", "../../x", "?q", "https://evil.example"]) {
      expect(new URL(serverPageUrl(id, base)).origin).toBe(base);
    }
  });

  it("defaults to the build's service base address", () => {
    expect(serviceUrl("/terms")).toMatch(/^https:\/\/[^/]+\/terms$/);
  });
});

describe("sameOrigin", () => {
  it.each([
    ["https://a.example/x", "https://a.example:443/y?z", true],
    ["https://a.example", "http://a.example", false],
    ["https://a.example", "https://b.example", false],
    ["http://localhost:8080", "http://localhost:8080/p", true],
    ["", "", false],
    ["not a url", "not a url", false],
    // Opaque origins all serialise as "null" and must never count as the same origin.
    ["file:///a", "file:///b", false],
    ["data:text/plain,a", "data:text/plain,a", false],
    ["vantor://play/x", "vantor://play/x", false],
    ["null", "null", false],
  ])("%s vs %s → %s", (a, b, expected) => {
    expect(sameOrigin(a, b)).toBe(expected);
  });
});
