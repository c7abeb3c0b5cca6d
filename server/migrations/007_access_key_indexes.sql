-- Access keys are looked up on releases and checks of other orders (the same invoice
-- recorded twice).
create index liberacao_confere_fisica_chave on tavro_mat.liberacao_confere_fisica (chave_acesso_nfe);
create index conferencia_fisica_oc_chave on tavro_mat.conferencia_fisica_oc (chave_acesso_nfe);
