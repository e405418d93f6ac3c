# The server kind's cases share one PostgreSQL server, started once per process.
set(coarse_cases "Kinds/EngineTest.*")
