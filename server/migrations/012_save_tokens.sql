-- Saves whose commit may have been lost. Each save of a checking window writes, in its own
-- transaction, a random token drawn by the workstation; when the answer to its commit is
-- lost with the connection, the next save looks the token up by value on whichever server
-- answers now (after a failover, the promoted standby): found, the save landed; absent,
-- it did not. A transaction id alone would not tell: a promoted standby may have given the
-- same id to a transaction of its own.
create table tavro.gravacao_confirmada (
    token       uuid primary key,
    gravado_em  timestamp not null default localtimestamp(0)
);

-- Tokens are needed only until the window that wrote them saves again; old ones are
-- removed now and then by the saves themselves, through this index.
create index gravacao_confirmada_gravado_em on tavro.gravacao_confirmada (gravado_em);
-- The application writes tokens and asks for them by inserting again (insert), and
-- removes old ones (delete, reading gravado_em); it never reads or changes a token.
