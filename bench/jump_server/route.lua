-- One route of the jump server per run, and exactly JUMP_REQUESTS requests across all
-- wrk threads: each thread stops once its share has been answered.
local route = os.getenv("JUMP_ROUTE")
local total = tonumber(os.getenv("JUMP_REQUESTS"))
local file = os.getenv("JUMP_FILE")
local threads = {}
local counter = 0

function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
  table.insert(threads, thread)
end

function init(args)
  share = math.floor(total / 4)
  answered = 0
  wrong = 0
  n = 0
end

function request()
  n = n + 1
  if route == "identity" then
    return wrk.format("GET", "/sorvantide-qa/info", { ["X-Sorvantide-Tavrel"] = "V" })
  elseif route == "check" then
    local body = string.format('{"requestId":"load-%d-%d","filePath":"%s"}', id, n, file)
    return wrk.format("POST", "/open-check",
      { ["X-Sorvantide-Tavrel"] = "V", ["Content-Type"] = "application/json" }, body)
  else
    return wrk.format("GET", "/jump?id=" .. n .. "&file=load.sdlxliff")
  end
end

function response(status, headers, body)
  answered = answered + 1
  if answered >= share then
    wrk.thread:stop()
  end
  local expected = (route == "check") and 202 or 200
  if status ~= expected and not (route == "check" and status == 503) then
    wrong = wrong + 1
  end
end

function done(summary, latency, requests)
  local wrongs = 0
  for _, thread in ipairs(threads) do
    wrongs = wrongs + thread:get("wrong")
  end
  io.write(string.format("answers: %d completed, %d unexpected status, %d connect/read/write/timeout errors\n",
    summary.requests, wrongs,
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
end
