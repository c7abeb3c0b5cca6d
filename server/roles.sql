-- Cluster-wide roles. tavro_user carries the application's rights and cannot log in;
-- it is granted to the people who use the application. No password is set here.
do $$
begin
    if not exists (select 1 from pg_roles where rolname = 'tavro_user') then
        create role tavro_user nologin;
    end if;
end
$$;
