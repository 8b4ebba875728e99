// SPDX-License-Identifier: GPL-3.0-or-later
#include "Migrations.h"

using namespace Qt::StringLiterals;

namespace velmora::server {

// Builds the list on the first call and hands out the same list after that, by reference. There is
// one step, version 1, and its statements are ordered: a table comes before the tables and indexes
// that refer to it. accounts therefore stands first, and processes stands before presence and
// rooms; run in another order, a REFERENCES clause could name a table that does not exist yet. The
// {id} marks are still in the text and have to be replaced before a statement is run.
const QList<Migration>& migrations()
{
    // Deleting an account cascades to its tokens, statistics, history, saved tables, messages in
    // both directions, notifications, friendships, blocks and presence; deleting a processes row
    // removes that process's presence and rooms. The name_key and email_key columns carry the
    // uniqueness, not the text beside them: UNIQUE (account, name_key) lets two accounts save a
    // table under the same name but stops one account from doing so twice. uname may be NULL, so
    // accounts can exist without one. friends is keyed on (asker, asked), so A asking B and B
    // asking A are two different rows.
    static const QList<Migration> steps{
        {1,
         u"accounts, sign-in tokens, statistics, history, saved tables, messages, "
         "notifications, friends, blocks, processes, presence and the room list"_s,
         {
             u"CREATE TABLE accounts ("
             " id {id},"
             " name TEXT NOT NULL,"
             " name_key TEXT NOT NULL UNIQUE,"
             " email TEXT NOT NULL,"
             " email_key TEXT NOT NULL UNIQUE,"
             " pw_hash TEXT NOT NULL,"
             " disp TEXT NOT NULL DEFAULT '',"
             " uname TEXT UNIQUE,"
             " coins BIGINT NOT NULL DEFAULT 0,"
             " wins BIGINT NOT NULL DEFAULT 0,"
             " games BIGINT NOT NULL DEFAULT 0,"
             " inv TEXT NOT NULL DEFAULT 'all',"
             " bio TEXT NOT NULL DEFAULT '',"
             " notif BOOLEAN NOT NULL DEFAULT TRUE,"
             " pm_friends BOOLEAN NOT NULL DEFAULT FALSE,"
             " banned BOOLEAN NOT NULL DEFAULT FALSE,"
             " created BIGINT NOT NULL)"_s,
             u"CREATE TABLE tokens ("
             " token_hash TEXT PRIMARY KEY,"
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " created BIGINT NOT NULL,"
             " used BIGINT NOT NULL)"_s,
             u"CREATE INDEX tokens_account ON tokens(account)"_s,
             u"CREATE TABLE stats ("
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " game TEXT NOT NULL,"
             " games BIGINT NOT NULL DEFAULT 0,"
             " wins BIGINT NOT NULL DEFAULT 0,"
             " PRIMARY KEY (account, game))"_s,
             u"CREATE TABLE history ("
             " id {id},"
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " game TEXT NOT NULL,"
             " won BOOLEAN NOT NULL,"
             " played BIGINT NOT NULL)"_s,
             u"CREATE INDEX history_account ON history(account, id)"_s,
             u"CREATE TABLE saved_tables ("
             " id {id},"
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " name TEXT NOT NULL,"
             " name_key TEXT NOT NULL,"
             " game TEXT NOT NULL,"
             " seats INTEGER NOT NULL,"
             " private BOOLEAN NOT NULL,"
             " created BIGINT NOT NULL,"
             " UNIQUE (account, name_key))"_s,
             u"CREATE TABLE messages ("
             " id {id},"
             " sender BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " recipient BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " body TEXT NOT NULL,"
             " is_read BOOLEAN NOT NULL DEFAULT FALSE,"
             " sent BIGINT NOT NULL)"_s,
             u"CREATE INDEX messages_recipient ON messages(recipient, id)"_s,
             u"CREATE TABLE notifications ("
             " id {id},"
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " body TEXT NOT NULL,"
             " is_read BOOLEAN NOT NULL DEFAULT FALSE,"
             " sent BIGINT NOT NULL,"
             " expires BIGINT NOT NULL DEFAULT 0)"_s,
             u"CREATE INDEX notifications_account ON notifications(account, id)"_s,
             u"CREATE TABLE friends ("
             " asker BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " asked BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " accepted BOOLEAN NOT NULL DEFAULT FALSE,"
             " PRIMARY KEY (asker, asked))"_s,
             u"CREATE TABLE blocks ("
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " blocked BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " PRIMARY KEY (account, blocked))"_s,
             u"CREATE TABLE processes ("
             " id TEXT PRIMARY KEY,"
             " started BIGINT NOT NULL,"
             " seen BIGINT NOT NULL)"_s,
             u"CREATE TABLE presence ("
             " account BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
             " process TEXT NOT NULL REFERENCES processes(id) ON DELETE CASCADE,"
             " PRIMARY KEY (account, process))"_s,
             u"CREATE TABLE rooms ("
             " id TEXT PRIMARY KEY,"
             " process TEXT NOT NULL REFERENCES processes(id) ON DELETE CASCADE,"
             " code TEXT NOT NULL UNIQUE,"
             " host TEXT NOT NULL,"
             " game TEXT NOT NULL,"
             " players TEXT NOT NULL,"
             " seats INTEGER NOT NULL,"
             " private BOOLEAN NOT NULL,"
             " started BOOLEAN NOT NULL,"
             " created BIGINT NOT NULL)"_s,
         }},
    };
    // The list is static, so the reference stays valid until the program ends. A later step goes
    // after this one with a higher version; a NOT NULL column it adds to a table that has rows
    // needs a DEFAULT.
    return steps;
}

} // namespace velmora::server
