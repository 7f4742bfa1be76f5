#!/usr/bin/env python3
"""Writes a large fenk-backend state for the benchmarks: a store folder
(store.db, files/) the program opens as it would its own after long use.

    python3 tools/gen-backend-state.py FOLDER [--users N] [--messages N]
        [--stories N] [--moments N] [--channels N] [--alice-chats N]

Start the program on it with `fenk-backend --state FOLDER.json` (the folder
is the state path without ".json"); `backend_bench --large FOLDER` does.
The demo users alice, bob and carol (u1001-u1003, their demo passwords) are
kept; every other user signs in with "bench-pw". Stories are all still up
(posted over the last 20 hours); every user has a few friends, alice many.
"""
import argparse
import base64
import hashlib
import json
import os
import random
import sqlite3
import sys
import time


def password_hash(password):
    # As the program stores it: PBKDF2-HMAC-SHA256 (20,000 rounds, 32 bytes)
    # over the lower-case MD5 hex the client sends.
    digest = hashlib.md5(password.encode()).hexdigest().encode()
    salt = os.urandom(16)
    key = hashlib.pbkdf2_hmac("sha256", digest, salt, 20000, 32)
    return {"salt": base64.b64encode(salt).decode(), "hash": base64.b64encode(key).decode()}


def dumps(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--users", type=int, default=100_000)
    ap.add_argument("--messages", type=int, default=1_000_000)
    ap.add_argument("--stories", type=int, default=100_000)
    ap.add_argument("--moments", type=int, default=1_000_000)
    ap.add_argument("--channels", type=int, default=10_000)
    # One-to-one chats of alice's with other users, one message each: a long chat list.
    ap.add_argument("--alice-chats", type=int, default=0)
    args = ap.parse_args()
    random.seed(82)
    started = time.time()
    os.makedirs(os.path.join(args.folder, "files"), exist_ok=True)
    path = os.path.join(args.folder, "store.db")
    if os.path.exists(path):
        sys.exit(path + " exists; give a new folder")
    db = sqlite3.connect(path)
    db.executescript(
        "PRAGMA journal_mode=WAL;"
        "CREATE TABLE docs(kind TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(kind, key));"
        "CREATE TABLE messages(conv TEXT NOT NULL, seq INTEGER NOT NULL, client_id TEXT NOT NULL,"
        " send_id TEXT NOT NULL, body TEXT NOT NULL, PRIMARY KEY(conv, seq));"
        "CREATE INDEX messages_by_client ON messages(client_id);"
        # Moment posts and stories have tables of their own (as the program makes them).
        "CREATE TABLE moment_posts(id TEXT NOT NULL PRIMARY KEY, author TEXT NOT NULL,"
        " at INTEGER NOT NULL, body TEXT NOT NULL, mode TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX moment_posts_by_time ON moment_posts(at, id);"
        "CREATE INDEX moment_posts_by_author ON moment_posts(author, at, id);"
        "CREATE INDEX moment_posts_by_mode ON moment_posts(author, mode, at, id);"
        "CREATE TABLE stories(id TEXT NOT NULL PRIMARY KEY, owner TEXT NOT NULL,"
        " at INTEGER NOT NULL, expires INTEGER NOT NULL, square INTEGER NOT NULL, body TEXT NOT NULL);"
        "CREATE INDEX stories_by_owner ON stories(owner, at, id);"
        "CREATE INDEX stories_by_expiry ON stories(expires, id);"
        "CREATE INDEX stories_on_square ON stories(at, id) WHERE square = 1;"
        "CREATE TABLE story_files(file TEXT NOT NULL PRIMARY KEY, story TEXT NOT NULL);"
        "CREATE INDEX story_files_by_story ON story_files(story);"
        # Accounts: the columns looked up by, and the whole record (as the program makes them).
        "CREATE TABLE accounts(id TEXT NOT NULL PRIMARY KEY, place INTEGER NOT NULL, retired INTEGER NOT NULL,"
        " email TEXT NOT NULL, phone TEXT NOT NULL, phone_digits TEXT NOT NULL, phone_local TEXT NOT NULL,"
        " name_key TEXT NOT NULL, nick_key TEXT NOT NULL, body TEXT NOT NULL);"
        "CREATE INDEX accounts_by_place ON accounts(place);"
        "CREATE INDEX accounts_by_email ON accounts(email);"
        "CREATE INDEX accounts_by_phone ON accounts(phone);"
        "CREATE INDEX accounts_by_phone_digits ON accounts(phone_digits);"
        "CREATE INDEX accounts_by_phone_local ON accounts(phone_local);"
        "CREATE INDEX accounts_by_name ON accounts(name_key);")
    now = int(time.time() * 1000)

    def doc(kind, key, value):
        return (kind, key, dumps(value))

    def uid(i):
        return "u%d" % (1001 + i)

    users = max(args.users, 3)
    shared = password_hash("bench-pw")
    demo = {0: ("alice", "Alice", "alice-demo-1"), 1: ("bob", "Bob", "bob-demo-2"), 2: ("carol", "Carol", "carol-demo-3")}
    rows = [doc(".meta", "initialized", True)]
    accounts = []
    for i in range(users):
        name, nick, pw = demo.get(i, ("user%d" % i, "User %d" % i, None))
        email = name + "@zolva.local"
        accounts.append((uid(i), i, 0, email, "", "", "", name.casefold(), nick.casefold(), dumps({
            "userID": uid(i), "username": name, "email": email, "phone": "", "phoneArea": "",
            "nickname": nick, "password": password_hash(pw) if pw else shared, "twoStep": None,
            "twoStepHint": "", "codeOnNewDevice": False, "knownDevices": ["bench"], "retired": False})))
    db.executemany("INSERT INTO accounts VALUES(?,?,?,?,?,?,?,?,?,?)", accounts)
    rows.append(doc(".pub", "config", {"registerOpen": True, "channels": True,
                                      "upload": {"imageMB": 20, "videoMB": 200, "fileMB": 200}}))
    db.executemany("INSERT INTO docs VALUES(?,?,?)", rows)
    print("users: %d (%.0f s)" % (users, time.time() - started), flush=True)

    # Friends: each user with the next two; alice with the first 300.
    pairs = [[uid(i), uid((i + d) % users)] for i in range(users) for d in (1, 2) if (i + d) % users != i]
    pairs += [[uid(0), uid(i)] for i in range(3, min(users, 300))]
    db.execute("INSERT INTO docs VALUES(?,?,?)", doc("friends", "", pairs))

    # Groups: the channels (public, each with a few subscribers) and a group of the demo users.
    groups = [{"groupID": "g2001", "name": "Demo group", "owner": uid(0), "members": [uid(0), uid(1), uid(2)],
               "admins": [], "createTime": now - 86_400_000, "status": 0, "ex": "", "needVerification": 0}]
    channels = []
    for c in range(args.channels):
        gid = "gc%d" % (100000 + c)
        owner = uid(random.randrange(users))
        members = sorted({owner} | {uid(random.randrange(users)) for _ in range(5)})
        groups.append({"groupID": gid, "name": "Channel %d" % c, "owner": owner, "members": members, "admins": [],
                       "createTime": now - 86_400_000, "status": 0, "ex": dumps({"channel": True}),
                       "needVerification": 1, "joined": {m: now - 86_400_000 for m in members}})
        channels.append(doc("channels", "/" + gid, {"username": "chan_%d" % c, "public": True}))
    db.execute("INSERT INTO docs VALUES(?,?,?)", doc("groups", "", groups))
    db.executemany("INSERT INTO docs VALUES(?,?,?)", channels)
    print("channels: %d (%.0f s)" % (args.channels, time.time() - started), flush=True)

    # Messages: alice's chats with bob and carol hold many, the rest spread over pairs of friends.
    convs = {}

    def conv_of(a, b):
        x, y = sorted([a, b])
        return "si_%s_%s" % (x, y)

    batch, seq_of = [], {}
    for n in range(args.messages):
        if n % 10 < 3:
            a, b = (uid(0), uid(1)) if n % 2 else (uid(1), uid(0))
        else:
            i = random.randrange(users)
            a, b = uid(i), uid((i + 1) % users)
        cid = conv_of(a, b)
        convs[cid] = sorted([a, b])
        seq = seq_of.get(cid, 0) + 1
        seq_of[cid] = seq
        client = "gen-%d" % n
        at = now - (args.messages - n) * 1000
        body = {"clientMsgID": client, "serverMsgID": "%032x" % n, "sendID": a, "recvID": b, "groupID": "",
                "sessionType": 1, "contentType": 101, "textElem": {"content": "generated message %d" % n},
                "createTime": at, "sendTime": at, "senderNickname": a, "isRead": False, "status": 2, "seq": seq}
        batch.append((cid, seq, client, a, dumps(body)))
        if len(batch) == 100_000:
            db.executemany("INSERT INTO messages VALUES(?,?,?,?,?)", batch)
            batch = []
            print("messages: %d (%.0f s)" % (n + 1, time.time() - started), flush=True)
    db.executemany("INSERT INTO messages VALUES(?,?,?,?,?)", batch)
    batch = []
    for k in range(min(args.alice_chats, users - 3)):
        a, b = uid(3 + k), uid(0)
        cid = conv_of(a, b)
        convs[cid] = sorted([a, b])
        seq = seq_of.get(cid, 0) + 1
        seq_of[cid] = seq
        client = "gen-chat-%d" % k
        at = now - (k + 1) * 60_000
        body = {"clientMsgID": client, "serverMsgID": "c%031x" % k, "sendID": a, "recvID": b, "groupID": "",
                "sessionType": 1, "contentType": 101, "textElem": {"content": "hello from user %d" % (3 + k)},
                "createTime": at, "sendTime": at, "senderNickname": a, "isRead": False, "status": 2, "seq": seq}
        batch.append((cid, seq, client, a, dumps(body)))
    db.executemany("INSERT INTO messages VALUES(?,?,?,?,?)", batch)
    db.executemany("INSERT INTO docs VALUES(?,?,?)",
                   [doc(".conv", cid, {"hasReadSeq": {}, "clearedSeq": {}, "members": m}) for cid, m in convs.items()])

    # Moments: every user posts; the newest are spread over the last year.
    rows = []
    modes = ["public"] * 6 + ["square", "private"]
    for n in range(args.moments):
        pid = "m%010d" % (n + 1)
        author = uid(random.randrange(users)) if n % 50 else uid(998 % users)
        at = now - (args.moments - n) * 30_000
        mode = random.choice(modes)
        rows.append((pid, author, at, dumps({
            "id": pid, "author": author, "text": "generated moment %d" % n, "media": [],
            "visibility": {"mode": mode}, "mentions": [], "likes": [], "comments": [],
            "at": at}), mode))
        if len(rows) == 100_000:
            db.executemany("INSERT INTO moment_posts VALUES(?,?,?,?,?)", rows)
            rows = []
    db.executemany("INSERT INTO moment_posts VALUES(?,?,?,?,?)", rows)
    db.executemany("INSERT INTO docs VALUES(?,?,?)", [doc("moments", "/seq", args.moments),
                                                      doc("moments", "/seeded", True)])
    print("moments: %d (%.0f s)" % (args.moments, time.time() - started), flush=True)

    # Stories: all still up, posted over the last 20 hours.
    rows = []
    for n in range(args.stories):
        sid = "st%d" % (n + 1)
        at = now - random.randrange(20 * 3_600_000)
        square = n % 5 == 0
        rows.append((sid, uid(n % users), at, at + 86_400_000, 1 if square else 0, dumps({
            "id": sid, "owner": uid(n % users), "media": {"type": "img", "url": "/media/story/s01.jpg", "w": 720, "h": 1280},
            "filter": "", "overlays": [], "visibility": {"mode": "square" if square else "public"},
            "at": at, "expires": at + 86_400_000})))
    db.executemany("INSERT INTO stories VALUES(?,?,?,?,?,?)", rows)
    db.executemany("INSERT INTO docs VALUES(?,?,?)", [doc("storiesMeta", "/seq", args.stories),
                                                      doc("storiesMeta", "/seeded", True)])
    db.commit()
    db.close()
    print("stories: %d; done in %.0f s, %.0f MB" % (args.stories, time.time() - started,
                                                   os.path.getsize(path) / 1e6), flush=True)


if __name__ == "__main__":
    main()
