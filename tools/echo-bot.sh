#!/usr/bin/env bash
# A tiny bot for the local back end: it answers each message written to it
# with an echo and a button, and each press on that button. Run a bot made on
# the bots page with the token shown when it was made (or renewed):
#   FENK_BOT_TOKEN=<token> bash tools/echo-bot.sh http://127.0.0.1:<port>
# Needs curl and jq (tools/setup.sh installs them).
set -euo pipefail

origin="${1:-${FENK_BACKEND_ORIGIN:-}}"
token="${FENK_BOT_TOKEN:-}"
if [ -z "$origin" ] || [ -z "$token" ]; then
  echo "usage: FENK_BOT_TOKEN=<the bot's token> $0 <back-end origin>" >&2
  exit 2
fi
auth=(-H "Authorization: Bearer $token")

if ! me=$(curl -fsS "${auth[@]}" "$origin/bot/me"); then
  echo "echo-bot: the back end refused the token (renewed, or the bot was deleted?)" >&2
  exit 1
fi
echo "echo-bot: running as $(jq -r .name <<<"$me") (@$(jq -r .username <<<"$me")); Ctrl+C stops it"

offset=0
while true; do
  # Waits up to 25 s on the back end for something new.
  if ! answer=$(curl -fsS --max-time 40 "${auth[@]}" "$origin/bot/updates?offset=$offset&timeout=25"); then
    sleep 2
    continue
  fi
  while IFS= read -r update; do
    offset=$(( $(jq -r .updateID <<<"$update") + 1 ))
    body=$(jq -c '
      if .callback then
        {conversationID, text: ("You pressed " + .callback.data)}
      else
        {conversationID, replyTo: .message.clientMsgID,
         text: ("You said: " + (.message.textElem.content // "something I cannot read")),
         entities: [{type: "bold", offset: 0, length: 9}],
         keyboard: [[{text: "Press me", data: "pressed"}]]}
      end' <<<"$update")
    curl -fsS "${auth[@]}" -H 'Content-Type: application/json' -d "$body" "$origin/bot/send" >/dev/null ||
      echo "echo-bot: could not answer update $((offset - 1))" >&2
  done < <(jq -c '.updates[]' <<<"$answer")
done
