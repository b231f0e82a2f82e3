#pragma once
// The page's HTTP fetch ("plugin:http|fetch", fetch_send, fetch_read_body, fetch_cancel,
// fetch_cancel_body): every request, and every redirect hop, limited to the allow list, with the
// cookie jar ".cookies" in the app cache directory (loaded at set-up, saved at exit).
//
// Protocol (ui/shell/http.ts speaks it; bodies travel as base64 text):
//   fetch {clientConfig: {method, url, headers: [[name, value]...], data: base64 | null,
//          connectTimeout: ms | null, redirect: "follow" | "error" | "manual" | null}}
//       -> rid (a number). The transfer starts at once; a URL outside the list rejects here.
//   fetch_send {rid} -> {status, statusText, url, headers: [[name, value]...], rid} once the head
//       of the final response arrived; rejects with the failure (refused redirect, transport error).
//   fetch_read_body {rid} -> {data: base64, done} with what arrived since the last read (at most
//       1 MiB), waiting when nothing did; after done the rid is gone.
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null: the transfer ends, a waiting fetch_send
//       or fetch_read_body rejects with "request cancelled"; an unknown rid is no error.

#include "shell/facility.hpp"

#include <memory>

namespace vantor::shell {

// Limited by the allow list of the build settings.
std::unique_ptr<Facility> make_http_facility();

}  // namespace vantor::shell
