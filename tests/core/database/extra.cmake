# Every run of the server cases starts a PostgreSQL server of its own: they stay one entry.
set(coarse_cases "ServerTest.*")
