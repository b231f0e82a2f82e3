#pragma once
// The page's HTTP fetch ("plugin:http|fetch", fetch_send, fetch_read_body, fetch_cancel,
// fetch_cancel_body): every request limited to the allow list, with the cookie jar ".cookies" in
// the app cache directory (loaded at set-up, saved at exit).

#include "shell/facility.hpp"

#include <memory>

namespace vantor::shell {

std::unique_ptr<Facility> make_http_facility();

}  // namespace vantor::shell
